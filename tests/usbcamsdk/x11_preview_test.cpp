// Live preview into a window of a private Xvfb server.
// gtest before Xlib: Xlib defines macros (None, Bool, Status) that clash with gtest.
#include "sdk_fixture.h"
#include "support/XvfbScreen.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>

namespace sdktest {
namespace {

using xtest::Screenshot;

// Errors that reached the application's own X error handler, by display.
std::vector<Display *> gAppErrors;

int appErrorHandler(Display *display, XErrorEvent *) {
    gAppErrors.push_back(display);
    return 0;
}

void ignoreLostConnection(Display *, void *) {}

// The application's IO error handler: counts lost connections other than its own (there
// must be none: the SDK keeps its own to itself) and returns, so that the exit handler of the
// display decides.
Display *gAppDisplay = nullptr;
std::atomic<int> gForeignIoErrors{0};

int appIoErrorHandler(Display *display) {
    if (display != gAppDisplay) ++gForeignIoErrors;
    return 0;
}

class X11PreviewTest : public SdkTest {
  protected:
    void SetUp() override {
        if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<xtest::XvfbServer>("1024x768x24", serverArguments());
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        const char *old = std::getenv("DISPLAY");
        if (old != nullptr) oldDisplay_ = old;
        setenv("DISPLAY", xvfb_->display().c_str(), 1);
        SdkTest::SetUp();
        display_ = XOpenDisplay(xvfb_->display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        SdkTest::TearDown();  // stops every channel before the server goes
        if (display_ != nullptr) XCloseDisplay(display_);
        xvfb_.reset();
        if (oldDisplay_.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
    }

    virtual std::vector<std::string> serverArguments() const { return {}; }

    Window makeWindow(int width, int height) {
        const int screen = DefaultScreen(display_);
        Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width,
                                            height, 0, 0, BlackPixel(display_, screen));
        XSelectInput(display_, window, StructureNotifyMask);
        XMapWindow(display_, window);
        for (XEvent event;;) {
            XNextEvent(display_, &event);
            if (event.type == MapNotify) break;
        }
        return window;
    }

    std::unique_ptr<xtest::XvfbServer> xvfb_;
    std::string oldDisplay_;
    Display *display_ = nullptr;
};

// Expects the picture of a 4:3 frame at this place in the screenshot (one pixel of rounding).
void expectPictureAt(const Screenshot &shot, int x, int y, int w, int h) {
    const xtest::PictureArea area = xtest::pictureArea(shot);
    EXPECT_NEAR(area.x, x, 1);
    EXPECT_NEAR(area.y, y, 1);
    EXPECT_NEAR(area.w, w, 1);
    EXPECT_NEAR(area.h, h, 1);
}

TEST_F(X11PreviewTest, DrawsTheSceneWithItsAspectRatioAndSurvivesTheWindowsDestruction) {
    const int handle = loginDefault();
    ASSERT_NE(setMode(handle, 101, 640, 480, 30), 0);
    const Window window = makeWindow(480, 270);
    gAppErrors.clear();
    const XErrorHandler previous = XSetErrorHandler(appErrorHandler);
    const int channel = startPreview(handle, reinterpret_cast<void *>(window));
    ASSERT_EQ(channel, 0);

    // A 4:3 frame in a 16:9 window: 360x270 in the middle, black bars left and right.
    const Screenshot shot = xtest::waitForColourBars(display_, window, 480, 270);
    xtest::savePpm(shot, std::string(ARTIFACT_DIR) + "/x11-preview.ppm");
    EXPECT_EQ(xtest::colourBarsShown(shot), 8)
        << "screenshot in " << ARTIFACT_DIR << "/x11-preview.ppm";
    expectPictureAt(shot, 60, 0, 360, 270);
    EXPECT_LT(shot.at(30, 135)[0], 10) << "bar, not picture";
    EXPECT_LT(shot.at(450, 10)[2], 10) << "bar, not picture";
    // Scaled: the white bar ends and yellow begins an eighth of the picture in.
    EXPECT_GT(shot.at(60 + 360 / 8 - 4, 10)[2], 200);
    EXPECT_LT(shot.at(60 + 360 / 8 + 4, 10)[2], 60);

    // A resize is followed: wider still, the bars grow.
    XResizeWindow(display_, window, 800, 200);
    XSync(display_, False);
    Screenshot resized;
    for (int attempt = 0; attempt < 100; ++attempt) {
        resized = xtest::waitForColourBars(display_, window, 800, 200);
        if (xtest::pictureArea(resized).w < 300) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xtest::savePpm(resized, std::string(ARTIFACT_DIR) + "/x11-preview-resized.ppm");
    EXPECT_EQ(xtest::colourBarsShown(resized), 8);
    expectPictureAt(resized, 266, 0, 267, 200);
    EXPECT_GT(resized.at(266 + 267 - 3, 180)[0], 200) << "the grey ramp reaches the picture's edge";

    // A window of the frame's size shows the frame as it is, without bars.
    XResizeWindow(display_, window, 640, 480);
    XSync(display_, False);
    Screenshot exact;
    for (int attempt = 0; attempt < 100; ++attempt) {
        exact = xtest::waitForColourBars(display_, window, 640, 480);
        if (xtest::pictureArea(exact).x == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(xtest::colourBarsShown(exact), 8);
    expectPictureAt(exact, 0, 0, 640, 480);
    EXPECT_GT(exact.at(640 / 8 - 1, 10)[2], 200);
    EXPECT_LT(exact.at(640 / 8, 10)[2], 60);

    // The window goes away while the channel draws: the channel goes on without drawing.
    XDestroyWindow(display_, window);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TempDir dir;
    EXPECT_NE(capture(handle, dir.file("after.jpg")), 0) << USB_GetLastError();
    EXPECT_NE(USB_StopChannel(handle, channel), 0);

    // The SDK's errors never reached the application's handler, which still gets its own.
    EXPECT_TRUE(gAppErrors.empty());
    XMapWindow(display_, window);
    XSync(display_, False);
    ASSERT_EQ(gAppErrors.size(), 1u);
    EXPECT_EQ(gAppErrors[0], display_);
    XSetErrorHandler(previous);
}

TEST_F(X11PreviewTest, LosingTheServerLeavesTheChannelRunningWithoutDrawing) {
    const int handle = loginDefault();
    ASSERT_NE(setMode(handle, 101, 640, 480, 30), 0);
    const Window window = makeWindow(320, 240);
    // The test survives the loss of its own connection; the SDK must survive the loss of its
    // connection without help.
    gAppDisplay = display_;
    gForeignIoErrors = 0;
    const XIOErrorHandler previous = XSetIOErrorHandler(appIoErrorHandler);
    XSetIOErrorExitHandler(display_, ignoreLostConnection, nullptr);
    const int channel = startPreview(handle, reinterpret_cast<void *>(window));
    ASSERT_EQ(xtest::colourBarsShown(xtest::waitForColourBars(display_, window, 320, 240)), 8);
    xvfb_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TempDir dir;
    EXPECT_NE(capture(handle, dir.file("after.jpg")), 0) << USB_GetLastError();
    EXPECT_NE(USB_StopChannel(handle, channel), 0);
    EXPECT_EQ(gForeignIoErrors, 0);
    XCloseDisplay(display_);  // survives through the handlers above, so close it under them
    display_ = nullptr;
    XSetIOErrorHandler(previous);
}

TEST_F(X11PreviewTest, AWindowThatDoesNotExistLeavesTheChannelHeadless) {
    const int handle = loginDefault();
    const int channel = startPreview(handle, reinterpret_cast<void *>(0x7fffff));
    ASSERT_GE(channel, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TempDir dir;
    EXPECT_NE(capture(handle, dir.file("headless.jpg")), 0);
    EXPECT_NE(USB_StopChannel(handle, channel), 0);
}

// A server that stops answering (suspended, as by SIGSTOP) while the channel draws, through
// shared memory or with XPutImage (the server without the extension): the stop returns
// anyway, and the server works on once it is resumed.
class X11PreviewStopTest : public X11PreviewTest,
                           public testing::WithParamInterface<std::vector<std::string>> {
  protected:
    std::vector<std::string> serverArguments() const override { return GetParam(); }
};

// Stops the channel on a thread of its own, waiting up to 20 s for USB_StopChannel; the
// server is resumed after that (a stop that waits for it then ends too). True when it
// returned in time; result is what it returned.
bool stopsInTime(int handle, int channel, xtest::XvfbServer &server, int &result) {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    std::thread stopper([&] {
        const int stopped = USB_StopChannel(handle, channel);
        std::lock_guard<std::mutex> lock(mutex);
        result = stopped;
        returned = true;
        done.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime = done.wait_for(lock, std::chrono::seconds(20), [&] { return returned; });
    }
    server.resume();
    stopper.join();
    return inTime;
}

TEST_P(X11PreviewStopTest, StopReturnsWhileTheServerIsSuspended) {
    const int handle = loginDefault();
    ASSERT_NE(setMode(handle, 101, 640, 480, 30), 0);
    const Window window = makeWindow(640, 480);
    const int channel = startPreview(handle, reinterpret_cast<void *>(window));
    ASSERT_EQ(channel, 0);
    ASSERT_EQ(xtest::colourBarsShown(xtest::waitForColourBars(display_, window, 640, 480)), 8);
    xvfb_->suspend();
    // Frames for the channel to send into the silence (with XPutImage the first one fills
    // the socket); the stop must return whenever it comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int result = 0;
    EXPECT_TRUE(stopsInTime(handle, channel, *xvfb_, result))
        << "USB_StopChannel waited for the suspended server";
    EXPECT_NE(result, 0) << USB_GetLastError();
    // The server itself is unharmed: the test's own connection goes on.
    XWindowAttributes attributes{};
    EXPECT_NE(XGetWindowAttributes(display_, window, &attributes), 0);
}

// Suspended before the channel connects: the connection is never made, and the stop returns
// while the channel still waits for the server's first answer.
TEST_P(X11PreviewStopTest, StopReturnsWhenTheServerWasSuspendedBeforeThePreview) {
    const int handle = loginDefault();
    const Window window = makeWindow(320, 240);
    xvfb_->suspend();
    const int channel = startPreview(handle, reinterpret_cast<void *>(window));
    ASSERT_EQ(channel, 0);
    int result = 0;
    EXPECT_TRUE(stopsInTime(handle, channel, *xvfb_, result))
        << "USB_StopChannel waited for the suspended server";
    EXPECT_NE(result, 0) << USB_GetLastError();
}

INSTANTIATE_TEST_SUITE_P(Servers, X11PreviewStopTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-extension", "MIT-SHM"}),
                         [](const testing::TestParamInfo<std::vector<std::string>> &info) {
                             return info.param.empty() ? "SharedMemory" : "PutImage";
                         });

}  // namespace
}  // namespace sdktest
