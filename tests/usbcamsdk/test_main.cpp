// test_main.cpp - runs the SDK tests with a control directory of this process's own, so that
// parallel test processes never claim each other's hot-plug requests, and with the record of
// calls turned on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <usbcamsdk/SimControl.h>

#include <filesystem>
#include <string>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char pattern[] = "/tmp/usbcamsdk-test-XXXXXX";
    const char *base = mkdtemp(pattern);
    if (base == nullptr) return 2;
    const std::string control = std::string(base) + "/control";
    setenv("USBCAMSIM_CONTROL_DIR", control.c_str(), 1);
    unsetenv("USBCAMSIM_DEVICES");
    setenv("USBCAMSDK_V4L2", "0", 1);  // virtual cameras only, whatever the machine has
    usbsim::recordCalls(true);         // the tests read back the calls the SDK received
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return result;
}
