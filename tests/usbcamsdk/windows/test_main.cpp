// test_main.cpp (Windows) - runs the SDK tests with a control directory of this process's own
// under %TEMP%.
#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() /
        ("usbcamsdk-test-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(base);
    ::_putenv_s("USBCAMSIM_CONTROL_DIR", (base / "control").string().c_str());
    ::_putenv_s("USBCAMSIM_DEVICES", "");
    ::_putenv_s("USBCAMSDK_V4L2", "0");  // virtual cameras only
    ::_putenv_s("USBCAMSDK_DSHOW", "0");
    usbsim::recordCalls(true);  // the tests read back the calls the SDK received
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return result;
}
