// test_main.cpp - runs the SDK tests with a control directory of this process's own, so that
// parallel test processes never claim each other's hot-plug requests, with the virtual cameras
// only, and with the record of calls turned on.
#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>

#include "sdk_fixture.h"
#include "support/Environment.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const sdktest::TempDir base;  // removed with everything in it when the tests are done
    fctest::setEnvironment("USBCAMSIM_CONTROL_DIR", base.file("control"));
    fctest::unsetEnvironment("USBCAMSIM_DEVICES");
    // Virtual cameras only, whatever the machine has (the DirectShow back end is Windows').
    fctest::setEnvironment("USBCAMSDK_V4L2", "0");
    fctest::setEnvironment("USBCAMSDK_DSHOW", "0");
    usbsim::recordCalls(true);  // the tests read back the calls the SDK received
    return RUN_ALL_TESTS();
}
