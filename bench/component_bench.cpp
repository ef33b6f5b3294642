// Costs that every client call pays: reaching the operator, and the export calls that do no
// camera work, against a device list query and a capture on the virtual camera SDK.
#include <benchmark/benchmark.h>
#include <usbcamsdk/SimControl.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "FaceCollection/USBOperator.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace FaceCollection;

// The component's data directory and the control directory are the bench's own.
const fctest::TemporaryDataEnvironment g_environment;

// Reaching the operator once it exists: a single acquire load, no lock.
void BM_GetInstance(benchmark::State &state) {
    USBOperator::getInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(USBOperator::getInstance());
    }
}
BENCHMARK(BM_GetInstance)->ThreadRange(1, 8);

void BM_GetLastError(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FCGetLastError());
    }
}
BENCHMARK(BM_GetLastError);

// One device list query with n attached cameras: enumeration, listing and the serial look-up.
void BM_DeviceListQuery(benchmark::State &state) {
    std::vector<usbsim::CameraSpec> cameras;
    for (int i = 0; i < state.range(0); ++i) {
        usbsim::CameraSpec camera = usbsim::defaultCamera();
        camera.serialNumber = "BENCH-" + std::to_string(i);
        cameras.push_back(camera);
    }
    FCUninitFaceCollection();
    usbsim::reset(cameras);
    struFaceCollectionMachineInfo info{};
    FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
    std::vector<USBDeviceInfo> devices;
    for (auto _ : state) {
        FCGetCurrTimeDev(devices);
        usbsim::clearCalls();
        benchmark::DoNotOptimize(devices.data());
    }
    FCUninitFaceCollection();
}
BENCHMARK(BM_DeviceListQuery)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
