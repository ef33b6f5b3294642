// frame_bench.cpp - one frame of the virtual camera's test scene, beside a memcpy of a frame of
// the same size (its limit).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Sizes.h"
#include "sources/virtual/frame_source.h"

namespace {

// The source is built once before the loop, so its setup stays out of the timing, and the index
// grows by one per iteration, so successive renders ask for successive frames.
void oursFrame(benchmark::State &state, std::uint32_t width, std::uint32_t height) {
    std::string warning;
    usbcam::FrameSource source(width, height, 25, "", "BENCH-0", warning);
    std::uint64_t index = 0;
    for (auto _ : state) {
        std::shared_ptr<usbcam::Frame> frame = source.render(index++);
        benchmark::DoNotOptimize(frame->rgb.data());
    }
}

void limitMemcpy(benchmark::State &state, std::uint32_t width, std::uint32_t height) {
    // Three bytes a pixel, as in packed RGB: 640x480 gives 921600. The cast comes first so that
    // the whole product is computed in size_t.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    std::vector<unsigned char> from(bytes, 0x55);
    std::vector<unsigned char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the repeated,
        // identical copies.
        benchmark::ClobberMemory();
    }
}

// Initialising this constant registers the benchmarks before main runs.
const bool gRegistered = [] {
    for (const fcbench::Size &size : fcbench::kFrameSizes) {
        benchmark::RegisterBenchmark(("ours/frame " + size.name()).c_str(), oursFrame, size.width,
                                     size.height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("limit/frame " + size.name()).c_str(), limitMemcpy,
                                     size.width, size.height)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
