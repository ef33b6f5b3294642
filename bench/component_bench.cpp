// component_bench.cpp - the component's own figures: a capture beyond its fixed pause, the purge
// of the snapshot directory and the device list. Their limits are in limits/.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchEnvironment.h"
#include "ComponentSession.h"
#include "FaceCollection/FaceCollection.h"
#include "FaceCollection/USBOperator.h"
#include "NoPauseRuntime.h"
#include "PurgeTree.h"
#include "Sizes.h"

namespace FaceCollection {

// Reaches the purge, a private step of the operator.
struct USBOperatorInspector {
    static void deleteDirectory(const std::string &dir) {
        USBOperator::getInstance()->deleteDirectory(dir);
    }
};

}  // namespace FaceCollection

namespace {

using namespace FaceCollection;

// FCCapturePicture on a collection of one camera at width x height, without the fixed 100 ms
// pause after the snapshot (the runtime's sleep returns at once): purge, path, SDK capture
// (JPEG encode and file write), callback check.
void oursCapture(benchmark::State &state, std::uint32_t width, std::uint32_t height) {
    fcbench::ComponentSession session({fcbench::benchCamera(0, width, height)}, true);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    fcbench::NoPauseRuntime runtime;
    services::usePortableRuntime(&runtime);
    for (auto _ : state) {
        if (FCCapturePicture() != 0) {
            state.SkipWithError("FCCapturePicture failed");
            break;
        }
    }
    services::usePortableRuntime(nullptr);
}

// The purge of a snapshot directory holding files in subdirectories.
void oursPurge(benchmark::State &state, int files) {
    const std::string root = fcbench::environment().outDir() + "/purge-ours";
    for (auto _ : state) {
        fcbench::makePurgeTree(root, files);
        const auto start = std::chrono::steady_clock::now();
        USBOperatorInspector::deleteDirectory(root);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (std::filesystem::exists(root)) {
            state.SkipWithError("the purge left the tree behind");
            break;
        }
    }
}

// FCGetCurrTimeDev with n attached cameras, every one logged in, with the default log file.
void oursDeviceList(benchmark::State &state, int cameras) {
    std::vector<usbsim::CameraSpec> specs;
    for (int i = 0; i < cameras; ++i) specs.push_back(fcbench::benchCamera(i));
    fcbench::ComponentSession session(specs, false);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    std::vector<USBDeviceInfo> devices;
    for (auto _ : state) {
        FCGetCurrTimeDev(devices);
        benchmark::DoNotOptimize(devices.data());
    }
    if (devices.size() != static_cast<std::size_t>(cameras))
        state.SkipWithError("the list does not hold every camera");
}

const bool gRegistered = [] {
    for (const fcbench::Size &size : fcbench::kCaptureSizes)
        benchmark::RegisterBenchmark(("ours/capture " + size.name()).c_str(), oursCapture,
                                     size.width, size.height)
            ->Unit(benchmark::kMillisecond);
    for (int files : fcbench::kPurgeFiles)
        benchmark::RegisterBenchmark(("ours/purge " + std::to_string(files) + " files").c_str(),
                                     oursPurge, files)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (int cameras : fcbench::kListCameras)
        benchmark::RegisterBenchmark(
            ("ours/device list " + std::to_string(cameras) + " cameras").c_str(), oursDeviceList,
            cameras)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
