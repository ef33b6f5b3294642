// Live preview into a Win32 window (Windows form of x11_preview_test.cpp): the SDK draws with
// GDI into the client's HWND; the window is read back with BitBlt. Under Wine it needs a
// display: CTest runs it with xvfb-run and a Wine prefix of its own. The X11 form's case of a
// lost display connection has no Windows meaning (GDI has no connection to lose).
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "../sdk_fixture.h"
#include "support/windows/WindowShot.h"

namespace sdktest {
namespace {

using fctest::colourBarsShown;
using fctest::pictureArea;
using Shot = fctest::WindowShot;
using Area = fctest::ShotArea;

void pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

Shot waitForPicture(HWND window, const Area &expected) {
    Shot shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pumpMessages();
        shot = fctest::grabClientArea(window);
        const Area area = pictureArea(shot);
        if (colourBarsShown(shot) == 8 && std::abs(area.x - expected.x) <= 1 &&
            std::abs(area.w - expected.w) <= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shot;
}

void expectPictureAt(const Shot &shot, const Area &expected) {
    const Area area = pictureArea(shot);
    EXPECT_NEAR(area.x, expected.x, 1);
    EXPECT_NEAR(area.y, expected.y, 1);
    EXPECT_NEAR(area.w, expected.w, 1);
    EXPECT_NEAR(area.h, expected.h, 1);
}

class GdiPreviewTest : public SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = L"usbcamsdk-preview-test";
        ::RegisterClassW(&windowClass);
    }
    // A shown window whose client area is width x height.
    static HWND makeWindow(int width, int height) {
        RECT frame{0, 0, width, height};
        ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        HWND window = ::CreateWindowW(L"usbcamsdk-preview-test", L"preview", WS_OVERLAPPEDWINDOW, 0,
                                      0, frame.right - frame.left, frame.bottom - frame.top,
                                      nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr) {
            ::ShowWindow(window, SW_SHOW);
            ::UpdateWindow(window);
            pumpMessages();
        }
        return window;
    }
    static void resize(HWND window, int width, int height) {
        RECT frame{0, 0, width, height};
        ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER);
        pumpMessages();
    }
};

TEST_F(GdiPreviewTest, DrawsTheSceneWithItsAspectRatioAndSurvivesTheWindowsDestruction) {
    const int handle = loginDefault();
    ASSERT_NE(setMode(handle, 101, 640, 480, 30), 0);
    HWND window = makeWindow(480, 270);
    ASSERT_NE(nullptr, window) << "no window (error " << ::GetLastError() << "); a display?";
    const int channel = startPreview(handle, window);
    ASSERT_EQ(channel, 0);

    // A 4:3 frame in a 16:9 window: 360x270 in the middle, black bars left and right.
    const Shot shot = waitForPicture(window, {60, 0, 360, 270});
    EXPECT_EQ(8, colourBarsShown(shot));
    expectPictureAt(shot, {60, 0, 360, 270});
    EXPECT_LT(shot.red(30, 135), 10) << "bar, not picture";
    EXPECT_LT(shot.blue(450, 10), 10) << "bar, not picture";
    // Scaled: the white bar ends and yellow begins an eighth of the picture in.
    EXPECT_GT(shot.blue(60 + 360 / 8 - 4, 10), 200);
    EXPECT_LT(shot.blue(60 + 360 / 8 + 4, 10), 60);

    // A window of the frame's size shows the frame as it is, without bars.
    resize(window, 640, 480);
    const Shot exact = waitForPicture(window, {0, 0, 640, 480});
    EXPECT_EQ(8, colourBarsShown(exact));
    expectPictureAt(exact, {0, 0, 640, 480});

    // The window goes away while the channel draws: the channel goes on without drawing.
    ASSERT_TRUE(::DestroyWindow(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TempDir dir;
    EXPECT_NE(capture(handle, dir.file("after.jpg")), 0) << USB_GetLastError();
    EXPECT_NE(USB_StopChannel(handle, channel), 0);
}

TEST_F(GdiPreviewTest, AWindowThatDoesNotExistLeavesTheChannelHeadless) {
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
