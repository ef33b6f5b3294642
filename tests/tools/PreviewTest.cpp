// PreviewTest.cpp - fc-collect's preview window on a private Xvfb server.
// gtest before Xlib: Xlib defines macros (None, Bool, Status) that clash with gtest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ToolTestFixture.h"
#include "support/XvfbScreen.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <memory>
#include <thread>

namespace fctest {
namespace {

using ::testing::HasSubstr;

// The fc-collect window as another client sees it.
struct FoundWindow {
    Window id = 0;
    int width = 0;
    int height = 0;
    std::string title;
};

// The mapped top-level window of WM class "fc-collect", once it has the title wanted; none
// after about ten seconds.
std::optional<FoundWindow> findPreviewWindow(Display *display, const std::string &title) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        std::optional<FoundWindow> found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(display, children[i], &hint)) continue;
            const bool ours = std::string(hint.res_name) == "fc-collect" &&
                              std::string(hint.res_class) == "Fc-collect";
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes attributes{};
            char *name = nullptr;
            if (!ours || !XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable || !XFetchName(display, children[i], &name)) {
                continue;
            }
            if (name == title) {
                found = FoundWindow{children[i], attributes.width, attributes.height, name};
            }
            XFree(name);
        }
        if (children != nullptr) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

class PreviewTest : public ToolTest {
  protected:
    void SetUp() override {
        if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        ToolTest::SetUp();
        xvfb_ = std::make_unique<xtest::XvfbServer>();
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    }

    std::map<std::string, std::string> withDisplay() const {
        return {{"DISPLAY", xvfb_->display()}};
    }

    std::unique_ptr<xtest::XvfbServer> xvfb_;
};

// The window takes the 16:9 shape of the default video mode, or the shape of the camera's own
// mode once the first picture shows it, names the camera in its title and has a WM class of
// its own.
TEST_F(PreviewTest, WindowHasTheModesShapeAClassAndATitleNamingTheCamera) {
    json small = camera("Acme", "Small Cam", "SM-1", 1);
    small["modes"] = {{{"format", 101}, {"width", 640}, {"height", 480}, {"frameRates", {15}}}};
    struct Case {
        json camera;
        std::string title;
        int shapeWidth;
        int shapeHeight;
    } cases[] = {
        {camera("Acme", "Face Cam HD", "FC-0001", 1), "fc-collect preview: FC-0001 (Face Cam HD)",
         16, 9},
        {small, "fc-collect preview: SM-1 (Small Cam)", 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        attachCameras({c.camera});
        auto environment = this->environment();
        environment["DISPLAY"] = xvfb_->display();
        ChildProcess capture(FC_COLLECT_PATH,
                             {"capture", "--preview", "--count", "40", "--interval", "100"},
                             environment, root_);
        ASSERT_TRUE(capture.waitForLine("picture 2 of 40 saved", kLimit));
        Display *display = XOpenDisplay(xvfb_->display().c_str());
        ASSERT_NE(display, nullptr);
        const auto window = findPreviewWindow(display, c.title);
        EXPECT_TRUE(window) << "no mapped window of class fc-collect with the camera in its title";
        if (window) {
            EXPECT_EQ(window->width * c.shapeHeight, window->height * c.shapeWidth)
                << window->width << "x" << window->height;
        }
        XCloseDisplay(display);
        capture.signal(SIGTERM);
        const ProcessResult result = capture.finish(kLimit);
        EXPECT_TRUE(result.finishedInTime);
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("no preview window"))) << result.err;
    }
}

// A window made square by the user shows the 16:9 scene whole, with black bars above and
// below it, not squeezed to fill the square.
TEST_F(PreviewTest, SquareWindowShowsTheSceneWithBarsNotSqueezed) {
    attachCameras({camera("Acme", "Face Cam HD", "FC-0001", 1)});
    auto environment = this->environment();
    environment["DISPLAY"] = xvfb_->display();
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--preview", "--count", "100", "--interval", "100"},
                         environment, root_);
    ASSERT_TRUE(capture.waitForLine("picture 1 of 100 saved", kLimit));
    Display *display = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(display, nullptr);
    const auto window = findPreviewWindow(display, "fc-collect preview: FC-0001 (Face Cam HD)");
    ASSERT_TRUE(window);
    constexpr int kSide = 320;
    XResizeWindow(display, window->id, kSide, kSide);
    XSync(display, False);
    // The scene is 320x180 in the middle: bars of 70 rows above and below it.
    constexpr int kSceneTop = (kSide - kSide * 9 / 16) / 2;
    xtest::Screenshot shot;
    bool barsShown = false;
    for (int attempt = 0; attempt < 100 && !barsShown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = xtest::grabWindow(display, window->id, kSide, kSide);
        if (shot.width == 0) continue;
        // The scene alone, cut out of the screenshot, shows all eight colour bars.
        xtest::Screenshot scene;
        scene.width = kSide;
        scene.height = kSide - 2 * kSceneTop;
        scene.rgb.assign(shot.rgb.begin() + kSceneTop * kSide * 3,
                         shot.rgb.begin() + (kSide - kSceneTop) * kSide * 3);
        bool blackAboveAndBelow = true;
        for (const int y : {2, kSceneTop - 4, kSide - kSceneTop + 4, kSide - 3}) {
            for (const int x : {5, kSide / 2, kSide - 6}) {
                const unsigned char *p = shot.at(x, y);
                blackAboveAndBelow = blackAboveAndBelow && p[0] < 30 && p[1] < 30 && p[2] < 30;
            }
        }
        barsShown = blackAboveAndBelow && xtest::colourBarsShown(scene) == 8;
    }
    if (!barsShown) xtest::savePpm(shot, (root_ / "square-window.ppm").string());
    EXPECT_TRUE(barsShown) << "the 16:9 scene is not shown whole with bars in a square window";
    XCloseDisplay(display);
    capture.signal(SIGTERM);
    capture.finish(kLimit);
}

#if FC_HAS_FACE_CHECK
// The name of a viewable child window of window along its bottom edge; none after about ten
// seconds.
std::optional<std::string> overlayLine(Display *display, Window window) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, window, &root, &parent, &children, &count);
        std::optional<std::string> found;
        XWindowAttributes outer{};
        XGetWindowAttributes(display, window, &outer);
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            char *name = nullptr;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable ||
                attributes.y + attributes.height != outer.height ||
                !XFetchName(display, children[i], &name)) {
                continue;
            }
            found = name;
            XFree(name);
        }
        if (children != nullptr) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// The default camera's test scene has no face: with a preview that is said in the window, as
// its overlay line, and not on the terminal.
TEST_F(PreviewTest, AFaceCaptureFromTheTestSceneSaysSoInTheWindow) {
    auto environment = this->environment();
    environment["DISPLAY"] = xvfb_->display();
    environment["USBCAMSIM_DEVICES"] = "";
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--face", "--preview", "--attempts", "100", "--interval",
                          "200", "--out", "shots"},
                         environment, root_);
    ASSERT_TRUE(capture.waitForLine("attempt 1 of 100 refused: no face", kLimit));
    Display *display = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(display, nullptr);
    const auto window = findPreviewWindow(display, "fc-collect preview: VCAM0001 (Virtual Camera)");
    ASSERT_TRUE(window);
    const auto line = overlayLine(display, window->id);
    ASSERT_TRUE(line) << "no overlay line at the bottom of the window";
    EXPECT_THAT(*line, HasSubstr("VCAM0001 shows a test scene without a face"));
    // It follows the bottom edge when the window is resized.
    XResizeWindow(display, window->id, 300, 300);
    XSync(display, False);
    EXPECT_TRUE(overlayLine(display, window->id));
    XCloseDisplay(display);
    capture.signal(SIGTERM);
    const ProcessResult result = capture.finish(kLimit);
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("test scene without a face")));
}
#endif

// Killing the X server mid-series ends the preview with one line of fc-collect's own; every
// picture is still taken.
TEST_F(PreviewTest, ALostXServerEndsOnlyThePreview) {
    attachCameras({camera("Acme", "Face Cam HD", "FC-0001", 1)});
    auto environment = this->environment();
    environment["DISPLAY"] = xvfb_->display();
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--preview", "--count", "8", "--interval", "150"}, environment,
                         root_);
    ASSERT_TRUE(capture.waitForLine("picture 2 of 8 saved", kLimit));
    const std::string displayName = xvfb_->display();
    xvfb_.reset();
    const ProcessResult result = capture.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("picture 8 of 8 saved"));
    EXPECT_EQ(result.err, "fc-collect: the preview ended: the connection to the X server " +
                              displayName + " was lost; the pictures go on\n");
}

// A suspended X server (SIGSTOP) answers nothing, but a stop signal still ends fc-collect: the
// library's preview and the tool's own window give up on the server after a bound.
TEST_F(PreviewTest, ASuspendedXServerDoesNotHoldBackAStopSignal) {
    attachCameras({camera("Acme", "Face Cam HD", "FC-0001", 1)});
    auto environment = this->environment();
    environment["DISPLAY"] = xvfb_->display();
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--preview", "--count", "100", "--interval", "100"},
                         environment, root_);
    ASSERT_TRUE(capture.waitForLine("picture 2 of 100 saved", kLimit));
    xvfb_->suspend();
    capture.signal(SIGTERM);
    const ProcessResult result = capture.finish(std::chrono::seconds(20));
    xvfb_->resume();
    EXPECT_TRUE(result.finishedInTime) << "fc-collect waited for the suspended server";
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_THAT(result.err, HasSubstr("interrupted by SIGTERM")) << result.err;
}

}  // namespace
}  // namespace fctest
