// memory_bench.cpp - memory of a long-running client: growth of the resident set over many
// captures and many device list calls (FC_BENCH_MEMORY_ROUNDS each, default 100000), after a
// warm-up of a thousand. Small frames (160x120) and no fixed pause keep it short; the figure
// is memory, not time.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchEnvironment.h"
#include "ComponentSession.h"
#include "FaceCollection/FaceCollection.h"
#include "NoPauseRuntime.h"

namespace {

using namespace FaceCollection;

constexpr int kWarmUp = 1000;

template <typename Call>
void measureGrowth(benchmark::State &state, Call call) {
    const long rounds = fcbench::numberFromEnvironment("FC_BENCH_MEMORY_ROUNDS", 100000);
    for (int i = 0; i < kWarmUp; ++i) call();
    long growth = 0;
    for (auto _ : state) {
        const long before = fcbench::residentBytes();
        for (long i = 0; i < rounds; ++i) {
            if (!call()) {
                state.SkipWithError("a call failed");
                return;
            }
        }
        growth = fcbench::residentBytes() - before;
    }
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["rss_growth_kib"] = static_cast<double>(growth) / 1024.0;
}

void oursCaptureMemory(benchmark::State &state) {
    fcbench::ComponentSession session({fcbench::benchCamera(0, 160, 120)}, true);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    fcbench::NoPauseRuntime runtime;
    services::usePortableRuntime(&runtime);
    measureGrowth(state, [] { return FCCapturePicture() == 0; });
    services::usePortableRuntime(nullptr);
}
BENCHMARK(oursCaptureMemory)
    ->Name("ours/memory captures")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

void oursListMemory(benchmark::State &state) {
    fcbench::ComponentSession session({fcbench::benchCamera(0, 160, 120)}, false);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    std::vector<USBDeviceInfo> devices;
    measureGrowth(state, [&devices] { return FCGetCurrTimeDev(devices); });
}
BENCHMARK(oursListMemory)
    ->Name("ours/memory device list calls")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
