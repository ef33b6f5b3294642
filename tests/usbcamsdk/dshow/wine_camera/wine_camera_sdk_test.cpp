// The SDK's C interface over Wine's DirectShow with the fake cameras of fake_wine_camera.so:
// a size other than the camera's best reaches the camera and comes back in the picture.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../sdk_fixture.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

// Drives the SDK's exported functions against a fake camera and checks the result from two sides:
// the picture the SDK saves and the log the fake writes. The fixture sets environment variables,
// starts the SDK and stops it after each test. One test selects a mode, captures a picture and
// reads its size from the JPEG header. The other pulls the camera through a control file and goes
// on using the same login once it is back.
std::string readAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WineCameraSdkTest : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, but googletest still runs TearDown, so USB_Cleanup
    // is also called after a failed USB_Init.
    void SetUp() override {
        ::_putenv_s("USBCAMSIM_CONTROL_DIR", dir_.file("control").c_str());
        ::_putenv_s("USBCAMSIM_DEVICES", "");
        ::_putenv_s("USBCAMSDK_DSHOW", "1");
        ASSERT_EQ(USB_Init(), 1);
    }
    void TearDown() override { USB_Cleanup(); }

    sdktest::TempDir dir_;
};

TEST_F(WineCameraSdkTest, ASmallerSizeReachesTheCameraAndThePicture) {
    usbsim::CameraSpec camera;
    camera.vid = camera.pid = 0xffff;  // DirectShow under Wine names no USB ids
    camera.serialNumber = "Fake-YUYV-Camera-0";
    USB_LOGIN_INPUT_INFO input = sdktest::loginInput(camera);
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    ASSERT_GE(handle, 0) << USB_GetLastError();
    ASSERT_NE(sdktest::setMode(handle, USB_VIDEO_FORMAT_YUY2, 320, 240, 30), 0)
        << USB_GetLastError();
    // The refusal comes between the accepted mode and the preview, so the capture below also shows
    // that a refused mode does not spoil the login.
    EXPECT_EQ(sdktest::setMode(handle, USB_VIDEO_FORMAT_MJPEG, 320, 240, 30), 0);  // not listed
    EXPECT_EQ(USB_GetLastError(), unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE});
    ASSERT_GE(sdktest::startPreview(handle), 0) << USB_GetLastError();
    const std::string path = dir_.file("small.jpg");
    ASSERT_NE(sdktest::capture(handle, path), 0) << USB_GetLastError();
    USB_Logout(handle);

    const std::string jpeg = readAll(path);
    tjhandle decoder = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    ASSERT_EQ(tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char *>(jpeg.data()),
                                  jpeg.size(), &width, &height, &subsampling, &colourspace),
              0);
    tjDestroy(decoder);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // The JPEG's size alone could come from scaling a larger frame; this log entry shows that the
    // camera itself was set to 320x240.
    EXPECT_NE(readAll(FAKE_CAMERA_LOG).find("video0 S_FMT YUYV 320x240"), std::string::npos)
        << readAll(FAKE_CAMERA_LOG);
}

// The camera goes away and comes back (the fake's control file): events 31 with status 0 and
// 1, and the login made before works again.
TEST_F(WineCameraSdkTest, ALoginSurvivesUnplugAndReplug) {
    // A control file left by an earlier run could keep the camera unplugged and fail the login.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(FAKE_CAMERA_CONTROL);
    usbsim::CameraSpec camera;
    camera.vid = camera.pid = 0xffff;
    camera.serialNumber = "Fake-YUYV-Camera-0";
    USB_LOGIN_INPUT_INFO input = sdktest::loginInput(camera);
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    ASSERT_GE(handle, 0) << USB_GetLastError();
    sdktest::EventLog events;
    ASSERT_NE(sdktest::registerCallback(handle, sdktest::eventCallback, &events), 0);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the wait starts.
    std::ofstream(FAKE_CAMERA_CONTROL) << "unplugged\n";
    ASSERT_TRUE(events.waitFor(1, 30)) << "no unplug seen";
    std::filesystem::remove(FAKE_CAMERA_CONTROL);
    ASSERT_TRUE(events.waitFor(2, 30)) << "no replug seen";
    const auto seen = events.events();
    EXPECT_EQ(seen[0].event, unsigned{USB_EVENT_DEVICE_PLUG});
    EXPECT_EQ(seen[0].status, 0u);
    EXPECT_EQ(seen[1].status, 1u);
    ASSERT_GE(sdktest::startPreview(handle), 0) << USB_GetLastError();
    EXPECT_NE(sdktest::capture(handle, dir_.file("again.jpg")), 0) << USB_GetLastError();
    USB_Logout(handle);
}

}  // namespace
