// preview_bench.cpp - drawing a 1280x720 frame into a window of the same size, beside one
// XPutImage of that frame (its limit); and the CPU that a 1280x720 preview at 25 frames/s takes
// with and without a window. Runs its own Xvfb server.
#include <benchmark/benchmark.h>
#include <usbcamsdk/SimControl.h>
#include <usbcamsdk/USBCamSDK.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "BenchEnvironment.h"
#include "BenchWindow.h"
#include "ComponentSession.h"
#include "CpuShare.h"
#include "preview/x11_presenter.h"
#include "sources/virtual/frame_source.h"
#include "support/XvfbScreen.h"

namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

using fcbench::BenchWindow;

std::shared_ptr<const usbcam::Frame> sceneFrame() {
    std::string warning;
    usbcam::FrameSource source(kWidth, kHeight, 25, "", "BENCH-0", warning);
    return source.render(1);
}

// Drawing is measured as a stream of frames, the way a channel draws: ours sends each frame
// without waiting (the socket holds the client back when the server falls behind), the limit
// sends one XPutImage per frame and flushes it; both wait for the server once at the end, so
// the time per frame includes the server's work.

// The presenter drawing the frame into a window of the frame's size.
void oursDraw(benchmark::State &state) {
    BenchWindow window(kWidth, kHeight);
    if (window.display() == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    usbcam::Result<std::unique_ptr<usbcam::X11Presenter>> opened =
        usbcam::X11Presenter::open(window.window());
    if (!opened.ok()) {
        state.SkipWithError(opened.message().c_str());
        return;
    }
    const std::unique_ptr<usbcam::X11Presenter> presenter = std::move(opened).value();
    const std::shared_ptr<const usbcam::Frame> frame = sceneFrame();
    usbcam::Status drawn;
    for (auto _ : state) {
        // One frame drawn per iteration: a frame left out (the server still reading both
        // shared images after the presenter's short wait) is presented again, its wait counted.
        std::uint64_t leftOut = 0;
        do {
            leftOut = presenter->framesLeftOut();
            drawn = presenter->present(*frame);
        } while (drawn.ok() && presenter->framesLeftOut() != leftOut);
        if (!drawn.ok()) {
            state.SkipWithError(drawn.message().c_str());
            break;
        }
    }
    if (drawn.ok()) {
        const usbcam::Status waited = presenter->waitUntilDrawn();
        if (!waited.ok()) state.SkipWithError(waited.message().c_str());
    }
    state.counters["frames_left_out"] = static_cast<double>(presenter->framesLeftOut());
    state.counters["shared_memory"] = presenter->drawsThroughSharedMemory() ? 1 : 0;
}
// A fixed count, so that repetitions can be compared.
constexpr int kDrawnFrames = 500;
BENCHMARK(oursDraw)
    ->Name("ours/draw 1280x720")
    ->Iterations(kDrawnFrames)
    ->Unit(benchmark::kMillisecond);

// One XPutImage of the frame, already in the window's pixel format, flushed.
void limitDraw(benchmark::State &state) {
    BenchWindow window(kWidth, kHeight);
    if (window.display() == nullptr) {
        state.SkipWithError("no X server");
        return;
    }
    Display *display = window.display();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window.window(), &attributes);
    const std::shared_ptr<const usbcam::Frame> frame = sceneFrame();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t *p = frame->rgb.data() + i * 3;
        pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    XImage *image = XCreateImage(
        display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
        reinterpret_cast<char *>(pixels.data()), kWidth, kHeight, 32, static_cast<int>(kWidth * 4));
    GC gc = XCreateGC(display, window.window(), 0, nullptr);
    for (auto _ : state) {
        XPutImage(display, window.window(), gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XFlush(display);
    }
    XSync(display, False);
    XFreeGC(display, gc);
    image->data = nullptr;
    XDestroyImage(image);
}
BENCHMARK(limitDraw)
    ->Name("limit/draw 1280x720")
    ->Iterations(kDrawnFrames)
    ->Unit(benchmark::kMillisecond);

// Share of one core that this process uses while a 1280x720 channel at 25 frames/s runs for a
// few seconds (FC_BENCH_PREVIEW_MS, default 3000), with or without a window to draw into.
void oursPreviewCpu(benchmark::State &state, bool withWindow) {
    std::unique_ptr<BenchWindow> window;
    if (withWindow) {
        window = std::make_unique<BenchWindow>(kWidth, kHeight);
        if (window->display() == nullptr) {
            state.SkipWithError("no X server");
            return;
        }
    }
    usbsim::reset({fcbench::benchCamera(0, kWidth, kHeight)});
    USB_Init();
    USB_LOGIN_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.dwSize = sizeof input;
    input.dwTimeout = 5000;
    input.dwVID = usbsim::defaultCamera().vid;
    input.dwPID = usbsim::defaultCamera().pid;
    std::strcpy(input.szSerialNumber, "BENCH-0");
    input.byLoginMode = 1;
    USB_LOGIN_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    USB_PREVIEW_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    param.hWindow = window ? reinterpret_cast<void *>(window->window()) : nullptr;
    const int channel = USB_StartPreview(handle, &param);
    if (channel < 0) {
        state.SkipWithError("USB_StartPreview failed");
        usbsim::reset({});
        return;
    }
    const long millis = fcbench::numberFromEnvironment("FC_BENCH_PREVIEW_MS", 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the channel settles
    fcbench::measureCpuShare(state, millis);
    USB_StopChannel(handle, channel);
    usbsim::reset({});
}
BENCHMARK_CAPTURE(oursPreviewCpu, window, true)
    ->Name("ours/preview CPU 1280x720@25 with a window")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oursPreviewCpu, headless, false)
    ->Name("ours/preview CPU 1280x720@25 without a window")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
