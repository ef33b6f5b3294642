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

namespace sdktest {
namespace {

// A window's client area as 0xRRGGBB, top row first.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    int channel(int x, int y, int shift) const {
        return static_cast<int>(pixels[static_cast<size_t>(y) * width + x] >> shift) & 0xFF;
    }
    int red(int x, int y) const { return channel(x, y, 16); }
    int blue(int x, int y) const { return channel(x, y, 0); }
};

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

void pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

Shot grab(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    Shot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    HDC windowDc = ::GetDC(window);
    HDC memoryDc = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memoryDc, bitmap);
    ::BitBlt(memoryDc, 0, 0, shot.width, shot.height, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto *source = static_cast<const std::uint32_t *>(bits);
    for (size_t i = 0; i < shot.pixels.size(); ++i) shot.pixels[i] = source[i] & 0xFFFFFF;
    ::SelectObject(memoryDc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memoryDc);
    ::ReleaseDC(window, windowDc);
    return shot;
}

// Where the picture is: the box around every pixel that is not black.
Area pictureArea(const Shot &shot) {
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if ((shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xC0C0C0) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? Area{} : Area{left, top, right - left + 1, bottom - top + 1};
}

// How many of the test scene's eight colour bars the picture shows.
int colourBarsShown(const Shot &shot) {
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    const Area area = pictureArea(shot);
    if (area.w == 0) return 0;
    int shown = 0;
    const int y = area.y + area.h / 20;
    for (int bar = 0; bar < 8; ++bar) {
        const int x = area.x + (2 * bar + 1) * area.w / 16;
        const int rgb[3] = {shot.channel(x, y, 16), shot.channel(x, y, 8), shot.channel(x, y, 0)};
        bool close = true;
        for (int c = 0; c < 3; ++c) close = close && std::abs(rgb[c] - kBars[bar][c]) < 40;
        shown += close ? 1 : 0;
    }
    return shown;
}

// The first shot whose picture is where it should be (or the last one tried).
Shot waitForPicture(HWND window, const Area &expected) {
    Shot shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pumpMessages();
        shot = grab(window);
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
