// Live preview into a window of a private Xvfb server.
// gtest before Xlib: Xlib defines macros (None, Bool, Status) that clash with gtest.
#include "sdk_fixture.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

extern char **environ;

namespace sdktest {
namespace {

bool xvfbInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }

// A private X server on a display number it picks itself; killed at the end.
class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char *argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(),    "-nolisten", "tcp",
                              "-screen",       "0",          "1024x768x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Pixels of a window as RGB.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

Screenshot grab(Display *display, Window window, int width, int height) {
    Screenshot shot;
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char *out = &shot.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shot;
}

void savePpm(const Screenshot &shot, const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(shot.rgb.data()),
              static_cast<std::streamsize>(shot.rgb.size()));
}

// Number of the eight colour bars that the top band of the screenshot shows.
int barsShown(const Screenshot &shot) {
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    if (shot.width == 0) return 0;
    int shown = 0;
    const int y = shot.height / 20;
    for (int bar = 0; bar < 8; ++bar) {
        const unsigned char *p = shot.at((2 * bar + 1) * shot.width / 16, y);
        bool close = true;
        for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - kBars[bar][c]) < 40;
        shown += close ? 1 : 0;
    }
    return shown;
}

// Waits until the window shows all eight bars, or gives up after about five seconds.
Screenshot waitForBars(Display *display, Window window, int width, int height) {
    Screenshot shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        shot = grab(display, window, width, height);
        if (barsShown(shot) == 8) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shot;
}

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
        if (!xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<Xvfb>();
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

    std::unique_ptr<Xvfb> xvfb_;
    std::string oldDisplay_;
    Display *display_ = nullptr;
};

TEST_F(X11PreviewTest, DrawsTheSceneScaledToTheWindowAndSurvivesItsDestruction) {
    const int handle = loginDefault();
    ASSERT_NE(setMode(handle, 101, 640, 480, 30), 0);
    const Window window = makeWindow(480, 270);
    gAppErrors.clear();
    const XErrorHandler previous = XSetErrorHandler(appErrorHandler);
    const int channel = startPreview(handle, reinterpret_cast<void *>(window));
    ASSERT_EQ(channel, 0);

    const Screenshot shot = waitForBars(display_, window, 480, 270);
    savePpm(shot, std::string(ARTIFACT_DIR) + "/x11-preview.ppm");
    EXPECT_EQ(barsShown(shot), 8) << "screenshot in " << ARTIFACT_DIR << "/x11-preview.ppm";
    // Scaled to the window: the white bar ends and yellow begins at an eighth of its width.
    EXPECT_GT(shot.at(480 / 8 - 4, 10)[2], 200);
    EXPECT_LT(shot.at(480 / 8 + 4, 10)[2], 60);

    // A resize is followed.
    XResizeWindow(display_, window, 800, 200);
    XSync(display_, False);
    const Screenshot resized = waitForBars(display_, window, 800, 200);
    savePpm(resized, std::string(ARTIFACT_DIR) + "/x11-preview-resized.ppm");
    EXPECT_EQ(barsShown(resized), 8);
    EXPECT_GT(resized.at(800 - 5, 150)[0], 200) << "the grey ramp reaches the right edge";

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
    ASSERT_EQ(barsShown(waitForBars(display_, window, 320, 240)), 8);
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

}  // namespace
}  // namespace sdktest
