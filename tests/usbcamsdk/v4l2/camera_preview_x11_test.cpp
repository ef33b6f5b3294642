// A real camera's MJPEG frames drawn into a window on a private X server: decoded (scaled
// down for the small window) and shown by the channel.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <stdlib.h>

#include "fake_device_io.h"
#include "sdk/preview_channel.h"
#include "sources/v4l2/v4l2_source.h"
#include "support/XvfbScreen.h"
#include "test_jpeg.h"

// Xlib last: its macros (None, Bool, Status) clash with gtest's names.
#include <X11/Xlib.h>

namespace fakev4l2 {
namespace {

// Runs the whole preview path without hardware: a scripted 1280x720 MJPEG camera feeds a
// V4l2Source, a PreviewChannel takes the source over and draws into a 320x180 window on a private
// Xvfb server, and the test reads the window's pixels back. The window must exist before the
// channel starts, and the channel must stop before the window goes.
TEST(CameraPreviewX11Test, MjpegFramesAreDecodedAndDrawnIntoTheWindow) {
    if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    xtest::XvfbServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const char *previous = getenv("DISPLAY");
    // Copied because setenv below may invalidate the pointer getenv returned; the copy restores
    // DISPLAY at the end.
    const std::string previousDisplay = previous != nullptr ? previous : "";
    setenv("DISPLAY", server.display().c_str(), 1);  // the presenter connects to $DISPLAY
    Display *display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const int width = 320, height = 180;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    // Waits until the server has handled the create and map requests, so the window exists when
    // another connection draws into it.
    XSync(display, False);

    auto io = std::make_shared<FakeDeviceIo>();
    FakeCameraScript &script = io->camera("/dev/video0");
    script.formats = {FakeFormat{V4L2_PIX_FMT_MJPEG, {FakeSize{1280, 720, {30}}}, false}};
    script.frames.push_back(FakeFrame{solidJpeg(1280, 720, 230, 20, 20), 0});
    script.repeatLastFrame = true;
    script.frameIntervalMs = 30;
    auto source = std::make_unique<usbcam::V4l2Source>(io, "/dev/video0");
    ASSERT_EQ(source->start(usbcam::StreamMode{101, 1280, 720, 30}).code(), 0u);
    usbcam::SdkLog log;
    usbcam::ChannelSettings settings;
    settings.window = window;
    usbcam::PreviewChannel channel(settings, std::move(source), log);

    bool red = false;
    // Drawing happens asynchronously, so the window is polled, up to 100 times 50 ms, about 5
    // seconds, ending at the first red centre.
    for (int attempt = 0; attempt < 100 && !red; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const xtest::Screenshot shot = xtest::grabWindow(display, window, width, height);
        if (shot.rgb.empty()) continue;
        const unsigned char *centre = shot.at(width / 2, height / 2);
        // The frame is 230, 20, 20; the limits leave a margin of 50 per colour for JPEG loss and
        // scaling.
        red = centre[0] > 180 && centre[1] < 70 && centre[2] < 70;
    }
    channel.stop();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    if (previous != nullptr)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_TRUE(red) << "the window shows the camera's frame";
}

}  // namespace
}  // namespace fakev4l2
