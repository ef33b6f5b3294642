// camera_bench.cpp - real-camera figures with the tests' scripted V4L2 device: the CPU share of
// a preview of MJPEG and YUYV cameras drawing into a 1280x720 window (a JPEG decoded at the
// smallest scale that covers the window), and a snapshot of an MJPEG frame, passed through as
// the camera sent it, against writing the same bytes. The camera plays a recording made when
// the program starts: 30 frames of the virtual camera's moving scene, encoded as a camera does
// (MJPEG 4:2:2 quality 80, or packed YUYV). Runs its own Xvfb server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "BenchEnvironment.h"
#include "BenchWindow.h"
#include "CpuShare.h"
#include "fake_device_io.h"
#include "preview/frame_presenter.h"
#include "sdk/preview_channel.h"
#include "sources/snapshot_writer.h"
#include "sources/v4l2/v4l2_source.h"
#include "sources/virtual/frame_source.h"
#include "support/XvfbScreen.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

constexpr int kRecordedFrames = 30;
constexpr std::uint32_t kWindowWidth = 1280;
constexpr std::uint32_t kWindowHeight = 720;

struct Recording {
    std::uint32_t pixelFormat;
    std::uint32_t width;
    std::uint32_t height;
    bool operator<(const Recording &other) const {
        return std::tie(pixelFormat, width, height) <
               std::tie(other.pixelFormat, other.width, other.height);
    }
};

std::vector<unsigned char> toMjpeg(const usbcam::Frame &frame) {
    tjhandle handle = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, frame.rgb.data(), static_cast<int>(frame.width), 0,
                static_cast<int>(frame.height), TJPF_RGB, &out, &size, TJSAMP_422, 80, 0);
    std::vector<unsigned char> bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::vector<unsigned char> toYuyv(const usbcam::Frame &frame) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(frame.width) * frame.height * 2);
    const auto luma = [](const std::uint8_t *p) {
        return static_cast<unsigned char>((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16);
    };
    unsigned char *out = bytes.data();
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(frame.width) * frame.height;
         i += 2, out += 4) {
        const std::uint8_t *a = frame.rgb.data() + i * 3;
        const std::uint8_t *b = a + 3;
        const int r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
        out[0] = luma(a);
        out[1] = static_cast<unsigned char>((-38 * r - 74 * g + 112 * bl + 128) / 256 + 128);
        out[2] = luma(b);
        out[3] = static_cast<unsigned char>((112 * r - 94 * g - 18 * bl + 128) / 256 + 128);
    }
    return bytes;
}

// The recorded frames of a camera of that format and size, made once.
const std::deque<fakev4l2::FakeFrame> &recording(const Recording &which) {
    static std::map<Recording, std::deque<fakev4l2::FakeFrame>> recordings;
    auto found = recordings.find(which);
    if (found != recordings.end()) return found->second;
    std::string warning;
    usbcam::FrameSource scene(which.width, which.height, 30, "", "CAMERA-0", warning);
    std::deque<fakev4l2::FakeFrame> frames;
    for (int i = 0; i < kRecordedFrames; ++i) {
        const std::shared_ptr<const usbcam::Frame> frame = scene.render(static_cast<unsigned>(i));
        frames.push_back(fakev4l2::FakeFrame{
            which.pixelFormat == V4L2_PIX_FMT_MJPEG ? toMjpeg(*frame) : toYuyv(*frame), 0});
    }
    return recordings.emplace(which, std::move(frames)).first->second;
}

// Share of one core that this process uses while a channel streams from the scripted camera
// at rate frames/s for FC_BENCH_PREVIEW_MS (default 3000) and draws into a 1280x720 window.
// The scripted device's own work (copying each frame into its buffer) is counted too.
void oursCameraPreviewCpu(benchmark::State &state, Recording which, std::uint32_t rate) {
    fcbench::BenchWindow window(kWindowWidth, kWindowHeight);
    if (window.display() == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    auto io = std::make_shared<fakev4l2::FakeDeviceIo>();
    fakev4l2::FakeCameraScript &script = io->camera("/dev/video0");
    script.formats = {fakev4l2::FakeFormat{
        which.pixelFormat, {fakev4l2::FakeSize{which.width, which.height, {rate}}}, false}};
    script.frames = recording(which);
    script.loopFrames = true;
    script.frameIntervalMs = static_cast<int>(1000 / rate);
    auto source = std::make_unique<usbcam::V4l2Source>(io, "/dev/video0");
    const int format =
        which.pixelFormat == V4L2_PIX_FMT_MJPEG ? USB_VIDEO_FORMAT_MJPEG : USB_VIDEO_FORMAT_YUY2;
    const usbcam::Result<std::string> started =
        source->start(usbcam::StreamMode{format, which.width, which.height, rate});
    if (!started.ok()) {
        state.SkipWithError(("the scripted camera did not start: " + started.message()).c_str());
        return;
    }
    usbcam::SdkLog log;
    usbcam::ChannelSettings settings;
    settings.window = window.window();
    usbcam::PreviewChannel channel(settings, std::move(source), log);
    const long millis = fcbench::numberFromEnvironment("FC_BENCH_PREVIEW_MS", 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the channel settles
    fcbench::measureCpuShare(state, millis);
    channel.stop();
    if (channel.finished() && channel.newestFrame() == nullptr)
        state.SkipWithError("the channel got no frame");
}

// The capture of an MJPEG camera: the snapshot writer passes the frame through as it came
// (temporary file, renamed onto a new name). Cycles through the recording.
void oursMjpegCapture(benchmark::State &state, Recording which) {
    const std::deque<fakev4l2::FakeFrame> &frames = recording(which);
    const std::string directory = fcbench::environment().outDir() + "/camera-capture";
    ::mkdir(directory.c_str(), 0700);
    std::uint64_t count = 0;
    for (auto _ : state) {
        usbcam::SourceFrame frame;
        frame.encoding = usbcam::FrameEncoding::Jpeg;
        frame.width = which.width;
        frame.height = which.height;
        frame.bytes = frames[count % frames.size()].bytes;
        const std::string path = directory + "/" + std::to_string(count++) + ".jpg";
        if (usbcam::writeSnapshot(frame, path) != 0) {
            state.SkipWithError("the snapshot failed");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// Its limits: the same bytes (copied out of the recording the same way) written to a new file
// with open, write and close; and the same with what a snapshot must do besides to be safe
// ("+ temporary file and rename"): written into a new temporary file beside the name (O_EXCL),
// which is then renamed onto it.
void limitMjpegCapture(benchmark::State &state, Recording which, bool throughTemporary) {
    const std::deque<fakev4l2::FakeFrame> &frames = recording(which);
    const std::string directory = fcbench::environment().outDir() + "/camera-capture-limit";
    ::mkdir(directory.c_str(), 0700);
    std::uint64_t count = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> bytes = frames[count % frames.size()].bytes;
        const std::string path = directory + "/" + std::to_string(count++) + ".jpg";
        const std::string temporary = throughTemporary ? path + ".tmp" : path;
        const int fd =
            ::open(temporary.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (throughTemporary ? O_EXCL : O_TRUNC), 0600);
        bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                      static_cast<ssize_t>(bytes.size());
        if (fd >= 0) ::close(fd);
        if (throughTemporary && written) written = ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!written) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// What bounds the preview's share for a camera larger than the window: the decode of one
// recorded frame for a 1280x720 window alone (at the smallest scale that covers it).
void oursPreviewDecode(benchmark::State &state, Recording which) {
    const std::deque<fakev4l2::FakeFrame> &frames = recording(which);
    std::uint64_t count = 0;
    for (auto _ : state) {
        usbcam::SourceFrame frame;
        frame.encoding = usbcam::FrameEncoding::Jpeg;
        frame.width = which.width;
        frame.height = which.height;
        frame.bytes = frames[count++ % frames.size()].bytes;
        const auto pixels = usbcam::previewPixels(frame, kWindowWidth, kWindowHeight);
        if (!pixels) {
            state.SkipWithError("decode failed");
            break;
        }
        state.counters["width"] = pixels->width;
    }
}

const bool gRegistered = [] {
    struct Camera {
        Recording recording;
        std::uint32_t rate;
    };
    const Camera cameras[] = {{{V4L2_PIX_FMT_MJPEG, 1280, 720}, 30},
                              {{V4L2_PIX_FMT_MJPEG, 1920, 1080}, 30},
                              {{V4L2_PIX_FMT_YUYV, 640, 480}, 30}};
    for (const Camera &camera : cameras) {
        const std::string name =
            std::string("ours/preview CPU camera ") +
            (camera.recording.pixelFormat == V4L2_PIX_FMT_MJPEG ? "MJPEG " : "YUYV ") +
            std::to_string(camera.recording.width) + "x" + std::to_string(camera.recording.height) +
            "@" + std::to_string(camera.rate) + ", 1280x720 window";
        benchmark::RegisterBenchmark(name.c_str(), oursCameraPreviewCpu, camera.recording,
                                     camera.rate)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const Recording which :
         {Recording{V4L2_PIX_FMT_MJPEG, 1280, 720}, Recording{V4L2_PIX_FMT_MJPEG, 1920, 1080}}) {
        const std::string figure = "capture camera MJPEG " + std::to_string(which.width) + "x" +
                                   std::to_string(which.height) + " passthrough";
        benchmark::RegisterBenchmark(("ours/" + figure).c_str(), oursMjpegCapture, which)
            ->Unit(benchmark::kMicrosecond);
        for (const bool throughTemporary : {false, true})
            benchmark::RegisterBenchmark(
                ("limit/" + figure + (throughTemporary ? " + temporary file and rename" : ""))
                    .c_str(),
                limitMjpegCapture, which, throughTemporary)
                ->Unit(benchmark::kMicrosecond);
    }
    for (const Recording which :
         {Recording{V4L2_PIX_FMT_MJPEG, 1280, 720}, Recording{V4L2_PIX_FMT_MJPEG, 1920, 1080}})
        benchmark::RegisterBenchmark(
            ("ours/preview decode camera MJPEG " + std::to_string(which.width) + "x" +
             std::to_string(which.height) + " for a 1280x720 window")
                .c_str(),
            oursPreviewDecode, which)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

int main(int argc, char **argv) {
    fcbench::BenchEnvironment environment;
    const xtest::XvfbServer server("1920x1080x24");
    if (!server.display().empty())
        ::setenv("DISPLAY", server.display().c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
