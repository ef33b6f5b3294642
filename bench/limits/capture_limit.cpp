// capture_limit.cpp - the limits of a capture. The first: one TurboJPEG encode of the same
// frame (the virtual camera's scene at that size, quality 90, 4:2:0, as the SDK encodes it),
// then write and close of a new file. The second ("+ purge") adds what every capture must do
// to the snapshot directory besides: remove the picture of the capture before and the
// directory, and make the directory again. The TurboJPEG handle is made once, outside the
// measured loop; the files are removed after it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "BenchEnvironment.h"
#include "Sizes.h"
#include "sources/virtual/frame_source.h"

namespace {

void limitCapture(benchmark::State &state, std::uint32_t width, std::uint32_t height, bool purge) {
    std::string warning;
    usbcam::FrameSource source(width, height, 25, "", "BENCH-0", warning);
    const std::shared_ptr<const usbcam::Frame> frame = source.render(1);
    const std::string directory = fcbench::environment().outDir() + "/capture-limit";
    ::mkdir(directory.c_str(), 0700);
    std::uint64_t count = 0;
    tjhandle handle = tjInitCompress();
    for (auto _ : state) {
        unsigned char *jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(handle, frame->rgb.data(), static_cast<int>(width), 0,
                        static_cast<int>(height), TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        char path[256];
        if (purge && count > 0) {
            std::snprintf(path, sizeof path, "%s/%llu.jpg", directory.c_str(),
                          static_cast<unsigned long long>(count - 1));
            if (::unlink(path) != 0 || ::rmdir(directory.c_str()) != 0 ||
                ::mkdir(directory.c_str(), 0700) != 0) {
                tjFree(jpeg);
                state.SkipWithError("purge failed");
                break;
            }
        }
        std::snprintf(path, sizeof path, "%s/%llu.jpg", directory.c_str(),
                      static_cast<unsigned long long>(count++));
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, jpeg, size) == static_cast<ssize_t>(size);
        if (fd >= 0) ::close(fd);
        tjFree(jpeg);
        if (!written) {
            state.SkipWithError("write failed");
            break;
        }
    }
    tjDestroy(handle);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

const bool gRegistered = [] {
    for (const fcbench::Size &size : fcbench::kCaptureSizes)
        for (const bool purge : {false, true})
            benchmark::RegisterBenchmark(
                ("limit/capture " + size.name() + (purge ? " + purge" : "")).c_str(), limitCapture,
                size.width, size.height, purge)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
