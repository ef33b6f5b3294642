// The live preview and the pictures of a collection, through the eight exports, into a window
// of a private X server.
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "support/ComponentTest.h"
#include "support/XvfbScreen.h"
// Xlib last: its macros clash with gtest.
#include <X11/Xlib.h>

namespace fctest {
namespace {

using namespace FaceCollection;

// Runs one collection from start to shut-down against a window of its own X server, then judges it
// by what reaches the screen and the disk. The window goes in through init, the device comes from
// the component's own device list, and a screenshot is checked for colour bars. Two pictures are
// then read back as bytes, measured and compared. Order matters: the window has to exist before
// init and stays until the component is stopped and uninitialised.
std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Width and height of a JPEG, or 0x0 when it does not decode.
std::pair<int, int> jpegSize(const std::vector<unsigned char> &jpeg) {
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // Only the header is parsed here; no pixels are decoded to learn the size.
    if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        width = height = 0;
    }
    tjDestroy(decoder);
    return {width, height};
}

class LivePreviewTest : public ComponentTest {};

TEST_F(LivePreviewTest, CollectionShowsTheSceneInTheClientsWindow) {
    if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    xtest::XvfbServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", server.display().c_str(), 1);
    Display *display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(nullptr, display);
    constexpr int kWidth = 400, kHeight = 300;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display, window);
    // XSync sends the buffered requests and waits until the server has handled them, so the window
    // exists on the server before its id is handed on.
    XSync(display, False);

    // An X window id is an integer, so it is widened to pointer size before it travels as an HWND.
    init(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)));
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    ASSERT_EQ(0, FCStartCollectionFaceData(devices.at(0).strDevSn.c_str(),
                                           devices.at(0).strDevName.c_str()));

    const xtest::Screenshot shot = xtest::waitForColourBars(display, window, kWidth, kHeight);
    const std::string artefact = std::string(ARTIFACT_DIR) + "/live-preview-through-exports.ppm";
    xtest::savePpm(shot, artefact);
    EXPECT_EQ(8, xtest::colourBarsShown(shot)) << "the screenshot is saved as " << artefact;

    ASSERT_EQ(0, FCCapturePicture());
    const auto first = readFile(m_pictures.at(0).path);
    // Without the pause both captures could hold the same scene, and the inequality below would
    // fail.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(0, FCCapturePicture());
    const auto second = readFile(m_pictures.at(1).path);
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(first)) << "the accepted video mode";
    EXPECT_EQ(std::make_pair(1280, 720), jpegSize(second));
    EXPECT_NE(first, second) << "pictures a second apart differ";

    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_EQ(0, usbsim::runningThreads()) << "no SDK thread outlives the shut-down";

    XDestroyWindow(display, window);
    XCloseDisplay(display);
    ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace fctest
