// The X11 presenter's two ways of drawing (shared memory, XPutImage) on private Xvfb servers:
// which one it takes, that both show the frame, a window destroyed under a pending put, and a
// suspended server that must not hold the caller.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "support/XvfbScreen.h"

// Xlib last: its macros (None, Bool, Status) clash with gtest's names.
#include "preview/x11_presenter.h"

namespace {

using usbcam::X11Presenter;
using usbcam::X11PresenterOptions;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A frame of kWidth x kHeight: the left half red, the right half blue.
usbcam::Frame halvesFrame() {
    usbcam::Frame frame(kWidth, kHeight);
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            std::uint8_t *p = frame.pixel(x, y);
            const bool left = x < frame.width / 2;
            p[0] = left ? 220 : 10;
            p[1] = 30;
            p[2] = left ? 10 : 220;
        }
    return frame;
}

// A private server with a mapped window on a connection of the test's, and DISPLAY naming
// the server as displayName(number) does.
class PresenterScreen {
  public:
    PresenterScreen(const std::vector<std::string> &arguments,
                    const std::function<std::string(const std::string &)> &displayName)
        : server_("640x480x24", arguments) {
        if (server_.display().empty()) return;
        const char *previous = getenv("DISPLAY");
        if (previous != nullptr) previousDisplay_ = previous;
        hadDisplay_ = previous != nullptr;
        setenv("DISPLAY", displayName(server_.display()).c_str(), 1);
        display_ = XOpenDisplay(server_.display().c_str());
        if (display_ == nullptr) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight,
                                      0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~PresenterScreen() {
        server_.resume();
        if (display_ != nullptr) XCloseDisplay(display_);
        if (hadDisplay_)
            setenv("DISPLAY", previousDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool ok() const { return display_ != nullptr; }
    Display *display() const { return display_; }
    Window window() const { return window_; }
    xtest::XvfbServer &server() { return server_; }

  private:
    xtest::XvfbServer server_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    Display *display_ = nullptr;
    Window window_ = 0;
};

std::string asIs(const std::string &display) { return display; }
// The same server through TCP: a display with a host part is not on this machine for Xlib.
std::string overTcp(const std::string &display) { return "127.0.0.1" + display; }

struct DrawingCase {
    const char *name;
    std::vector<std::string> serverArguments;
    std::string (*displayName)(const std::string &);
    bool brokenSharedAttach;
    bool sharedMemory;  // expected
};

void PrintTo(const DrawingCase &c, std::ostream *out) { *out << c.name; }

class X11PresenterDrawingTest : public testing::TestWithParam<DrawingCase> {};

TEST_P(X11PresenterDrawingTest, TakesTheWayTheServerAllowsAndShowsTheFrame) {
    if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    const DrawingCase &c = GetParam();
    PresenterScreen screen(c.serverArguments, c.displayName);
    ASSERT_TRUE(screen.ok()) << "Xvfb did not start or cannot be reached";
    X11PresenterOptions options;
    options.brokenSharedAttach = c.brokenSharedAttach;
    usbcam::Result<std::unique_ptr<X11Presenter>> opened =
        X11Presenter::open(screen.window(), options);
    ASSERT_TRUE(opened.ok()) << opened.message();
    const std::unique_ptr<X11Presenter> presenter = std::move(opened).value();
    const usbcam::Frame frame = halvesFrame();
    // Several frames, so that both shared images are used and given back.
    for (int i = 0; i < 5; ++i) {
        const usbcam::Status drawn = presenter->present(frame);
        ASSERT_TRUE(drawn.ok()) << drawn.message();
    }
    const usbcam::Status drawn = presenter->waitUntilDrawn();
    ASSERT_TRUE(drawn.ok()) << drawn.message();
    EXPECT_EQ(presenter->drawsThroughSharedMemory(), c.sharedMemory);
    const xtest::Screenshot shot =
        xtest::grabWindow(screen.display(), screen.window(), kWidth, kHeight);
    ASSERT_FALSE(shot.rgb.empty());
    for (const auto &[x, red] : {std::pair<int, bool>{4, true},
                                 {kWidth / 2 - 2, true},
                                 {kWidth / 2 + 2, false},
                                 {kWidth - 4, false}}) {
        for (const int y : {2, kHeight / 2, kHeight - 2}) {
            const unsigned char *p = shot.at(x, y);
            EXPECT_NEAR(p[0], red ? 220 : 10, 4) << "at " << x << "," << y;
            EXPECT_NEAR(p[2], red ? 10 : 220, 4) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, X11PresenterDrawingTest,
    testing::Values(DrawingCase{"LocalWithSharedMemory", {}, asIs, false, true},
                    DrawingCase{
                        "NoSharedMemoryExtension", {"-extension", "MIT-SHM"}, asIs, false, false},
                    DrawingCase{"RemoteDisplay", {"-listen", "tcp"}, overTcp, false, false},
                    DrawingCase{"AttachRefused", {}, asIs, true, false}),
    [](const testing::TestParamInfo<DrawingCase> &info) { return std::string(info.param.name); });

TEST(X11PresenterTest, AWindowDestroyedWhileAPutIsPendingEndsDrawing) {
    if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    PresenterScreen screen({}, asIs);
    ASSERT_TRUE(screen.ok());
    usbcam::Result<std::unique_ptr<X11Presenter>> opened = X11Presenter::open(screen.window());
    ASSERT_TRUE(opened.ok()) << opened.message();
    const std::unique_ptr<X11Presenter> presenter = std::move(opened).value();
    const usbcam::Frame frame = halvesFrame();
    usbcam::Status drawn = presenter->present(frame);
    ASSERT_TRUE(drawn.ok()) << drawn.message();
    ASSERT_TRUE(presenter->drawsThroughSharedMemory());
    // Both shared images in use, the window gone before their completion was read.
    drawn = presenter->present(frame);
    ASSERT_TRUE(drawn.ok()) << drawn.message();
    XDestroyWindow(screen.display(), screen.window());
    XSync(screen.display(), False);
    for (int i = 0; i < 3 && drawn.ok(); ++i) drawn = presenter->present(frame);
    EXPECT_FALSE(drawn.ok());
    EXPECT_EQ(drawn.message(), "window destroyed");
}

// A suspended server answers nothing: the presenter leaves frames out rather than wait for it
// (shared memory), and a broken connection ends whatever Xlib call it was in (both ways).
class X11PresenterSuspendedServerTest : public testing::TestWithParam<DrawingCase> {};

TEST_P(X11PresenterSuspendedServerTest, ABrokenConnectionEndsTheWaitForTheServer) {
    if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    const DrawingCase &c = GetParam();
    PresenterScreen screen(c.serverArguments, c.displayName);
    ASSERT_TRUE(screen.ok());
    usbcam::ConnectionBreaker breaker;
    std::mutex mutex;
    std::condition_variable changed;
    bool suspended = false;  // the server suspended, and the frames after it sent
    bool finished = false;
    bool drawn = true;
    // The presenter lives on a thread of its own, as on a channel's.
    std::thread channel([&] {
        X11PresenterOptions options;
        options.breaker = &breaker;
        usbcam::Result<std::unique_ptr<X11Presenter>> opened =
            X11Presenter::open(screen.window(), options);
        std::unique_ptr<X11Presenter> presenter;
        if (opened.ok()) {
            presenter = std::move(opened).value();
            const usbcam::Frame frame = halvesFrame();
            const usbcam::Status shown = presenter->present(frame);
            EXPECT_TRUE(shown.ok()) << shown.message();
            const usbcam::Status waited = presenter->waitUntilDrawn();
            EXPECT_TRUE(waited.ok()) << waited.message();
            EXPECT_EQ(presenter->drawsThroughSharedMemory(), c.sharedMemory);
            screen.server().suspend();
            // Through shared memory frames are left out rather than waited for.
            if (c.sharedMemory)
                for (int i = 0; i < 5; ++i) (void)presenter->present(frame);
        } else {
            ADD_FAILURE() << opened.message();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            suspended = true;
        }
        changed.notify_all();
        // A round trip waits for ever, until the connection is broken.
        if (presenter) drawn = presenter->waitUntilDrawn().ok();
        presenter.reset();
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    const bool framesSent =
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return suspended; });
    // A second for the round trip to be under way, then the stopping thread's break.
    const bool waited = !changed.wait_for(lock, std::chrono::seconds(1), [&] { return finished; });
    breaker.breakConnection();
    const bool ended = changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished; });
    lock.unlock();
    if (!ended) screen.server().resume();
    channel.join();
    EXPECT_TRUE(framesSent) << "the presenter waited for the suspended server";
    EXPECT_TRUE(waited);
    EXPECT_TRUE(ended) << "breaking the connection did not end the wait";
    EXPECT_FALSE(drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, X11PresenterSuspendedServerTest,
    testing::Values(DrawingCase{"SharedMemory", {}, asIs, false, true},
                    DrawingCase{"PutImage", {"-extension", "MIT-SHM"}, asIs, false, false}),
    [](const testing::TestParamInfo<DrawingCase> &info) { return std::string(info.param.name); });

}  // namespace
