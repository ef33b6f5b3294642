// No SDK thread outlives what ended it.
#include "sdk_fixture.h"

namespace sdktest {
namespace {

// Follows the SDK's thread count through init, preview, logout, cleanup and reset, comparing the
// simulator's own count with the process's real one. Both baselines are taken before USB_Init, so
// later figures are differences from an idle process.
TEST(ThreadsTest, StopChannelLogoutAndCleanupEndTheirThreads) {
    usbsim::reset({usbsim::defaultCamera(), camera("SECOND")});
    const int baseline = processThreads();
    ASSERT_EQ(usbsim::runningThreads(), 0);
    ASSERT_NE(USB_Init(), 0);
    const int sdkThreads = usbsim::runningThreads();
    EXPECT_EQ(sdkThreads, 2) << "the event thread and the hot-plug watcher";
    EXPECT_EQ(processThreads(), baseline + sdkThreads);

    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int first = USB_Login(&input, &output);
    input = loginInput(camera("SECOND"));
    const int second = USB_Login(&input, &output);
    ASSERT_GE(second, 0);

    const int channel = startPreview(first);
    ASSERT_GE(channel, 0);
    // One preview adds one thread, and USB_StopChannel must have ended it by the time it returns,
    // as the counts are read without waiting.
    EXPECT_EQ(usbsim::runningThreads(), sdkThreads + 1);
    ASSERT_NE(USB_StopChannel(first, channel), 0);
    EXPECT_EQ(usbsim::runningThreads(), sdkThreads);
    EXPECT_EQ(processThreads(), baseline + sdkThreads);

    ASSERT_GE(startPreview(first), 0);
    ASSERT_GE(startPreview(second), 0);
    EXPECT_EQ(usbsim::runningThreads(), sdkThreads + 2);
    // The first camera's channel is still running here: logout alone has to end it, leaving the
    // second camera's.
    ASSERT_NE(USB_Logout(first), 0);
    EXPECT_EQ(usbsim::runningThreads(), sdkThreads + 1);

    // Cleanup meets a camera still logged in and streaming, so three threads must end: two of the
    // SDK's and one channel.
    ASSERT_NE(USB_Cleanup(), 0);
    EXPECT_EQ(usbsim::runningThreads(), 0);
    EXPECT_EQ(processThreads(), baseline);

    // reset() ends a running SDK the same way.
    ASSERT_NE(USB_Init(), 0);
    input = loginInput(usbsim::defaultCamera());
    ASSERT_GE(startPreview(USB_Login(&input, &output)), 0);
    usbsim::reset({});
    EXPECT_EQ(usbsim::runningThreads(), 0);
    EXPECT_EQ(processThreads(), baseline);
}

}  // namespace
}  // namespace sdktest
