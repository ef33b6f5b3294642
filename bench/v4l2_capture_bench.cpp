// The cost of a snapshot of a real camera's MJPEG frame (passed through as it came, through
// the snapshot writer) against writing the same bytes to a file directly, plus the per-frame
// copy out of the driver's buffer and the Huffman-table repair of a frame without tables.
// Files go to a temporary directory. Run: build/bench/fc_v4l2_capture_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture_file.h"
#include "preview/frame_presenter.h"
#include "sources/mjpeg.h"
#include "sources/snapshot_writer.h"

namespace {

namespace fs = std::filesystem;

// A 1280x720 camera-like frame: a JPEG (4:2:2, quality 85) of a noisy gradient.
const std::vector<unsigned char> &cameraFrame() {
    static const std::vector<unsigned char> jpeg = [] {
        const int width = 1280, height = 720;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        unsigned state = 12345;
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            state = state * 1103515245u + 12345u;
            rgb[i] = static_cast<unsigned char>((i / 3 % width) * 255 / width + (state >> 28));
        }
        tjhandle handle = tjInitCompress();
        unsigned char *out = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_422, 85, 0);
        std::vector<unsigned char> bytes(out, out + size);
        tjFree(out);
        tjDestroy(handle);
        return bytes;
    }();
    return jpeg;
}

const std::string &benchDirectory() {
    static const std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "fc-v4l2-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir;
}

usbcam::SourceFrame jpegFrame(std::vector<unsigned char> bytes) {
    usbcam::SourceFrame frame;
    frame.encoding = usbcam::FrameEncoding::Jpeg;
    frame.width = 1280;
    frame.height = 720;
    frame.bytes = std::move(bytes);
    return frame;
}

// The snapshot of a frame with Huffman tables: the camera's bytes, written whole.
void BM_MjpegPassthroughSnapshot(benchmark::State &state) {
    const usbcam::SourceFrame frame = jpegFrame(cameraFrame());
    const std::string path = benchDirectory() + "/passthrough.jpg";
    for (auto _ : state) {
        if (usbcam::writeSnapshot(frame, path) != 0) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.bytes.size()));
    state.counters["frame_bytes"] = static_cast<double>(frame.bytes.size());
}
BENCHMARK(BM_MjpegPassthroughSnapshot)->Unit(benchmark::kMicrosecond);

// The same bytes through the picture-file writer alone (what every snapshot ends with).
void BM_WriteSameBytesWithPictureWriter(benchmark::State &state) {
    const std::vector<unsigned char> &bytes = cameraFrame();
    const std::string path = benchDirectory() + "/picture.jpg";
    for (auto _ : state) {
        if (!usbcam::writePictureFile(path, bytes.data(), bytes.size()).ok())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteSameBytesWithPictureWriter)->Unit(benchmark::kMicrosecond);

// The same bytes with plain open, write, close: the floor for any file of that size.
void BM_WriteSameBytesPlain(benchmark::State &state) {
    const std::vector<unsigned char> &bytes = cameraFrame();
    const std::string path = benchDirectory() + "/plain.jpg";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteSameBytesPlain)->Unit(benchmark::kMicrosecond);

// What every dequeued frame costs before anyone asks for it: the end check and the copy out
// of the driver's buffer.
void BM_FrameCopyOutOfDriverBuffer(benchmark::State &state) {
    std::vector<unsigned char> driverBuffer = cameraFrame();
    driverBuffer.resize(driverBuffer.size() + 4096, 0);  // drivers pad
    for (auto _ : state) {
        const std::size_t length =
            usbcam::completeJpegLength(driverBuffer.data(), driverBuffer.size());
        std::vector<unsigned char> copy(driverBuffer.data(), driverBuffer.data() + length);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FrameCopyOutOfDriverBuffer)->Unit(benchmark::kMicrosecond);

// A frame without tables: the standard ones are inserted before the write.
void BM_MjpegSnapshotWithTableInsertion(benchmark::State &state) {
    std::vector<unsigned char> stripped;
    const std::vector<unsigned char> &jpeg = cameraFrame();
    std::size_t at = 2;
    stripped.assign(jpeg.begin(), jpeg.begin() + 2);
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] != 0xda) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] != 0xc4)
            stripped.insert(stripped.end(), jpeg.begin() + static_cast<long>(at),
                            jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    stripped.insert(stripped.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    const usbcam::SourceFrame frame = jpegFrame(stripped);
    const std::string path = benchDirectory() + "/repaired.jpg";
    for (auto _ : state) {
        if (usbcam::writeSnapshot(frame, path) != 0) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_MjpegSnapshotWithTableInsertion)->Unit(benchmark::kMicrosecond);

// For scale: a YUYV frame of the same size encoded with TurboJPEG and written.
void BM_YuyvSnapshot(benchmark::State &state) {
    usbcam::SourceFrame frame;
    frame.encoding = usbcam::FrameEncoding::Yuyv;
    frame.width = 1280;
    frame.height = 720;
    frame.bytes.resize(1280 * 720 * 2);
    for (std::size_t i = 0; i < frame.bytes.size(); ++i)
        frame.bytes[i] = static_cast<unsigned char>(i % 2 == 0 ? (i / 2) % 251 : 128);
    const std::string path = benchDirectory() + "/yuyv.jpg";
    for (auto _ : state) {
        if (usbcam::writeSnapshot(frame, path) != 0) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_YuyvSnapshot)->Unit(benchmark::kMicrosecond);

// Preview work per frame of a 1280x720 MJPEG camera: the frame decoded for a window of the
// frame's size (no scaling), for a window of half that size (TurboJPEG's 1/2 scaled decode)
// and of a quarter. At 30 frames/s, 33 ms per frame is one whole core.
void BM_PreviewDecodeForWindow(benchmark::State &state) {
    const usbcam::SourceFrame frame = jpegFrame(cameraFrame());
    const auto windowWidth = static_cast<std::uint32_t>(state.range(0));
    const auto windowHeight = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) {
        const auto pixels = usbcam::previewPixels(frame, windowWidth, windowHeight);
        if (!pixels) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(BM_PreviewDecodeForWindow)
    ->Args({1280, 720})
    ->Args({640, 360})
    ->Args({320, 180})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchDirectory(), ignored);
    return 0;
}
