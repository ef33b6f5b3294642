// PreviewTest.cpp (Windows) - fc-collect.exe's Win32 preview window, as another program on
// the same desktop sees it (Windows form of ../PreviewTest.cpp: the window is found with
// EnumWindows, shaped with SetWindowPos and read back with BitBlt). Under Wine it needs a
// display: CTest runs it with xvfb-run and a Wine prefix of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>

#include "../ToolTestFixture.h"
#include "support/windows/WindowShot.h"

namespace fctest {
namespace {

using ::testing::HasSubstr;

std::wstring wide(const std::string &text) {
    std::wstring result(text.size(), L'\0');
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           result.data(), static_cast<int>(result.size()));
    result.resize(static_cast<size_t>(size > 0 ? size : 0));
    return result;
}

// The fc-collect window as another program sees it.
struct FoundWindow {
    HWND handle = nullptr;
    int width = 0;  // of the client area
    int height = 0;
};

// A visible top-level window of class "fc-collect" of process, with the title wanted.
struct Search {
    DWORD process;
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM context) {
    auto *search = reinterpret_cast<Search *>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    wchar_t title[256] = {};
    ::GetClassNameW(window, name, 64);
    ::GetWindowTextW(window, title, 256);
    if (owner == search->process && std::wstring(name) == L"fc-collect" &&
        ::IsWindowVisible(window) && search->title == title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The window once it has the title wanted; none after about ten seconds.
std::optional<FoundWindow> findPreviewWindow(pid_t process, const std::string &title) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        Search search{static_cast<DWORD>(process), wide(title)};
        ::EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
        RECT client{};
        if (search.found != nullptr && ::GetClientRect(search.found, &client)) {
            return FoundWindow{search.found, client.right, client.bottom};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Gives window a client area of width x height.
void resizeClient(HWND window, int width, int height) {
    RECT frame{0, 0, width, height};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class PreviewTest : public ToolTest {
  protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && *display != '\0') << "run under xvfb-run";
        display_ = display;
        ToolTest::SetUp();
    }
    // fc-collect.exe reaches the display through its Unix environment, which Wine makes from
    // the Windows one.
    std::map<std::string, std::string> withDisplay() const {
        auto environment = this->environment();
        environment["DISPLAY"] = display_;
        return environment;
    }
    std::string display_;
};

// The window takes the 16:9 shape of the default video mode, or the shape of the camera's own
// mode once the first picture shows it, names the camera in its title and has a class of its
// own.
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
        ChildProcess capture(FC_COLLECT_PATH,
                             {"capture", "--preview", "--count", "40", "--interval", "100"},
                             withDisplay(), root_);
        ASSERT_TRUE(capture.waitForLine("picture 2 of 40 saved", kLimit));
        const auto window = findPreviewWindow(capture.pid(), c.title);
        EXPECT_TRUE(window) << "no visible window of class fc-collect with the camera in its title";
        if (window) {
            EXPECT_EQ(window->width * c.shapeHeight, window->height * c.shapeWidth)
                << window->width << "x" << window->height;
        }
        // Ctrl+C (Wine 8 delivers no Ctrl+Break, the Windows form of SIGTERM).
        capture.signal(SIGINT);
        const ProcessResult result = capture.finish(kLimit);
        EXPECT_TRUE(result.finishedInTime);
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("no preview window"))) << result.err;
    }
}

// A window made square by the user shows the 16:9 scene whole, with black bars above and
// below it, not squeezed to fill the square.
TEST_F(PreviewTest, SquareWindowShowsTheSceneWithBarsNotSqueezed) {
    attachCameras({camera("Acme", "Face Cam HD", "FC-0001", 1)});
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--preview", "--count", "100", "--interval", "100"},
                         withDisplay(), root_);
    ASSERT_TRUE(capture.waitForLine("picture 1 of 100 saved", kLimit));
    const auto window =
        findPreviewWindow(capture.pid(), "fc-collect preview: FC-0001 (Face Cam HD)");
    ASSERT_TRUE(window);
    constexpr int kSide = 320;
    resizeClient(window->handle, kSide, kSide);
    // The scene is 320x180 in the middle: bars of 70 rows above and below it.
    constexpr int kSceneTop = (kSide - kSide * 9 / 16) / 2;
    bool barsShown = false;
    int bestBars = 0;
    for (int attempt = 0; attempt < 100 && !barsShown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const fctest::WindowShot shot = fctest::grabClientArea(window->handle);
        if (shot.width != kSide || shot.height != kSide) continue;
        bool blackAboveAndBelow = true;
        for (const int y : {2, kSceneTop - 4, kSide - kSceneTop + 4, kSide - 3}) {
            for (const int x : {5, kSide / 2, kSide - 6}) {
                blackAboveAndBelow = blackAboveAndBelow && shot.black(x, y);
            }
        }
        // The scene's top rows show the bars.
        const int bars = fctest::colourBarsShownAt(shot, {0, 0, kSide, kSide}, kSceneTop + 10);
        bestBars = std::max(bestBars, bars);
        barsShown = blackAboveAndBelow && bars == 8;
    }
    EXPECT_TRUE(barsShown) << "the 16:9 scene is not shown whole with bars in a square window ("
                           << bestBars << " colour bars at best)";
    capture.signal(SIGINT);
    capture.finish(kLimit);
}

// Closing the window ends the tool with fc-collect's own line about it: the Windows form of
// a lost X server (the desktop cannot go away under a running program; the user's close is
// how a preview ends there).
TEST_F(PreviewTest, ClosingTheWindowIsReportedAndEndsTheTool) {
    attachCameras({camera("Acme", "Face Cam HD", "FC-0001", 1)});
    ChildProcess capture(FC_COLLECT_PATH,
                         {"capture", "--preview", "--count", "100", "--interval", "150"},
                         withDisplay(), root_);
    ASSERT_TRUE(capture.waitForLine("picture 2 of 100 saved", kLimit));
    const auto window =
        findPreviewWindow(capture.pid(), "fc-collect preview: FC-0001 (Face Cam HD)");
    ASSERT_TRUE(window);
    ::PostMessageW(window->handle, WM_CLOSE, 0, 0);
    const ProcessResult result = capture.finish(kLimit);
    EXPECT_TRUE(result.finishedInTime);
    EXPECT_THAT(result.err, HasSubstr("the preview window was closed after picture")) << result.err;
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("picture 100 of 100 saved")));
}

}  // namespace
}  // namespace fctest
