// The SDK makes its DirectShow calls on threads of its own: the COM apartment of a client's
// thread stays as the client left it (uninitialised, or single-threaded), with real cameras on.
#include <windows.h>
// windows.h first
#include <gtest/gtest.h>
#include <objbase.h>

#include <filesystem>
#include <string>
#include <thread>

#include "usbcamsdk/USBCamSDK.h"

namespace {

class ComApartmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("usbcamsdk-apartment-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(dir_ / "data");
        ::_putenv_s("USBCAMSIM_CONTROL_DIR", (dir_ / "control").string().c_str());
        ::_putenv_s("FC_DATA_DIR", (dir_ / "data").string().c_str());
        ::_putenv_s("USBCAMSIM_DEVICES", "");
        ::_putenv_s("USBCAMSDK_DSHOW", "1");  // the DirectShow back end is what is tested
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Starts the SDK, lists the cameras (real ones through DirectShow) and ends it.
    static void useTheSdk() {
        ASSERT_EQ(USB_Init(), 1);
        USB_DEVICE_COUNT_COND condition{};
        EXPECT_GE(USB_GetDeviceCountEx(&condition), 1);  // at least the default virtual camera
        EXPECT_EQ(USB_Cleanup(), 1);
    }

    std::filesystem::path dir_;
};

TEST_F(ComApartmentTest, AThreadWithoutComIsLeftWithout) {
    HRESULT after = E_FAIL;
    std::thread client([&] {
        useTheSdk();
        // S_OK only for a thread that is in no apartment yet.
        after = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(after)) ::CoUninitialize();
    });
    client.join();
    EXPECT_EQ(after, S_OK) << std::hex << after;
}

TEST_F(ComApartmentTest, ASingleThreadedApartmentStaysOne) {
    HRESULT after = E_FAIL;
    std::thread client([&] {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        useTheSdk();
        // S_FALSE: still (and only) in the single-threaded apartment the client made.
        after = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(after)) ::CoUninitialize();
        ::CoUninitialize();
    });
    client.join();
    EXPECT_EQ(after, S_FALSE) << std::hex << after;
}

}  // namespace
