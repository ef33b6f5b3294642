// The live preview and the pictures of a collection, through the eight exports, into a Win32
// window (Windows form of ../live_preview_test.cpp: the window is the client's HWND, the
// screenshot is read back with BitBlt). Under Wine it needs a display: CTest runs it with
// xvfb-run and a Wine prefix of its own.
#include <turbojpeg.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/ComponentTest.h"
#include "support/windows/WindowShot.h"

namespace fctest {
namespace {

using namespace FaceCollection;

// Size of the client area, the part the preview is drawn in, not of the whole window.
constexpr int kWidth = 400, kHeight = 300;

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads the header only, without decoding the pixels. Data that does not parse gives {0, 0}, so a
// missing or broken picture fails the size comparison.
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

// Empties the calling thread's message queue and returns; PeekMessageW does not wait when the
// queue is empty, as GetMessageW would.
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
    // AdjustWindowRect grows this client rectangle by the borders and caption. Its left and top
    // become negative, so the outer size has to be taken as right - left and bottom - top.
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
    // Up to 100 rounds with 50 ms pauses, so about 5 seconds of waiting at most, ending as soon as
    // all 8 bars are seen. Messages are pumped in each round because the window belongs to this
    // thread and nothing else dispatches them.
    for (int attempt = 0; attempt < 100 && shown != 8; ++attempt) {
        pumpMessages();
        shown = fctest::colourBarsShown(fctest::grabClientArea(window));
        if (shown != 8) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(8, shown) << "the scene's colour bars in the window";

    ASSERT_EQ(0, FCCapturePicture());
    // Read before the next capture, which purges the earlier picture.
    const auto first = readFile(m_pictures.at(0).path);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(0, FCCapturePicture());
    const auto second = readFile(m_pictures.at(1).path);
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(first)) << "the accepted video mode";
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(second));
    EXPECT_NE(first, second) << "pictures a second apart differ";

    // Order matters: the thread count is meaningful only after the shut-down, and the window is
    // destroyed last so that its handle stays valid for as long as the component may draw into it.
    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_EQ(0, usbsim::runningThreads()) << "no SDK thread outlives the shut-down";
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace fctest
