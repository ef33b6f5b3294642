// The live preview and the pictures of a collection, through the eight exports, into a Win32
// window (Windows form of ../live_preview_test.cpp: the window is the client's HWND, the
// screenshot is read back with BitBlt). Under Wine it needs a display: CTest runs it with
// xvfb-run and a Wine prefix of its own.
#include <turbojpeg.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using namespace FaceCollection;

constexpr int kWidth = 400, kHeight = 300;

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::pair<int, int> jpegSize(const std::vector<unsigned char> &jpeg) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        width = height = 0;
    }
    tjDestroy(decoder);
    return {width, height};
}

// The client area's pixels as 0xRRGGBB, top row first.
std::vector<std::uint32_t> grab(HWND window) {
    std::vector<std::uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    HDC windowDc = ::GetDC(window);
    HDC memoryDc = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memoryDc, bitmap);
    ::BitBlt(memoryDc, 0, 0, kWidth, kHeight, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto *source = static_cast<const std::uint32_t *>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0xFFFFFF;
    ::SelectObject(memoryDc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memoryDc);
    ::ReleaseDC(window, windowDc);
    return pixels;
}

// How many of the test scene's eight colour bars are seen in the top rows of the scene, which
// the 1280x720 mode shows whole and centred (black bars above and below it).
int colourBarsShown(const std::vector<std::uint32_t> &pixels) {
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    int shown = 0;
    constexpr int kSceneHeight = kWidth * 9 / 16;
    const int y = (kHeight - kSceneHeight) / 2 + kSceneHeight / 20;
    for (int bar = 0; bar < 8; ++bar) {
        const std::uint32_t p =
            pixels[static_cast<size_t>(y) * kWidth + (2 * bar + 1) * kWidth / 16];
        const int rgb[3] = {static_cast<int>(p >> 16) & 0xFF, static_cast<int>(p >> 8) & 0xFF,
                            static_cast<int>(p) & 0xFF};
        bool close = true;
        for (int c = 0; c < 3; ++c) close = close && std::abs(rgb[c] - kBars[bar][c]) < 40;
        shown += close ? 1 : 0;
    }
    return shown;
}

void pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
}

class LivePreviewTest : public ComponentTest {};

TEST_F(LivePreviewTest, CollectionShowsTheSceneInTheClientsWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"fc-live-preview-test";
    ASSERT_NE(0, ::RegisterClassW(&windowClass));
    RECT frame{0, 0, kWidth, kHeight};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = ::CreateWindowW(windowClass.lpszClassName, L"preview", WS_OVERLAPPEDWINDOW, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window) << "no window (error " << ::GetLastError() << "); a display?";
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    pumpMessages();

    init(window);
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    ASSERT_EQ(0, FCStartCollectionFaceData(devices.at(0).strDevSn.c_str(),
                                           devices.at(0).strDevName.c_str()));
    int shown = 0;
    for (int attempt = 0; attempt < 100 && shown != 8; ++attempt) {
        pumpMessages();
        shown = colourBarsShown(grab(window));
        if (shown != 8) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(8, shown) << "the scene's colour bars in the window";

    ASSERT_EQ(0, FCCapturePicture());
    const auto first = readFile(m_pictures.at(0).path);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(0, FCCapturePicture());
    const auto second = readFile(m_pictures.at(1).path);
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(first)) << "the accepted video mode";
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(second));
    EXPECT_NE(first, second) << "pictures a second apart differ";

    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_EQ(0, usbsim::runningThreads()) << "no SDK thread outlives the shut-down";
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace fctest
