// The record of calls: off unless turned on, bounded while on.
#include "sdk_fixture.h"

namespace sdktest {
namespace {

class CallRecordTest : public ::testing::Test {
  protected:
    void TearDown() override {
        usbsim::reset({});
        // The switch is shared by the whole program, so leaving it off would break tests that read
        // calls().
        usbsim::recordCalls(true);  // as the other tests of this program expect it
    }
};

TEST_F(CallRecordTest, OffRecordsNothingAndOnRecordsEveryCallWithItsBytes) {
    usbsim::recordCalls(false);
    usbsim::reset({usbsim::defaultCamera()});
    EXPECT_FALSE(usbsim::recordingCalls());
    ASSERT_NE(USB_Init(), 0);
    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    ASSERT_GE(USB_Login(&input, &output), 0);
    EXPECT_TRUE(usbsim::calls().empty());

    usbsim::recordCalls(true);
    EXPECT_TRUE(usbsim::recordingCalls());
    // Handle 0 comes from the login made while recording was off: calls work the same, they just
    // leave no record.
    EXPECT_EQ(USB_Logout(0), 1);
    ASSERT_GE(USB_Login(&input, &output), 0);
    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, usbsim::Operation::Logout);
    EXPECT_EQ(calls[1].op, usbsim::Operation::Login);
    // The record holds the whole input structure, and the output likewise.
    EXPECT_EQ(calls[1].record.size(), sizeof input);
    EXPECT_EQ(calls[1].output.size(), sizeof output);
}

TEST_F(CallRecordTest, OnKeepsOnlyTheNewestCallsUpToItsCapacity) {
    // With room for three, the five calls below leave levels 3, 4 and 5, oldest first.
    usbsim::recordCalls(true, 3);
    usbsim::reset({usbsim::defaultCamera()});
    ASSERT_NE(USB_Init(), 0);
    for (int level = 1; level <= 5; ++level) USB_SetLogToFile(level, nullptr, 0);
    const auto calls = usbsim::calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].intArgument, 3);
    EXPECT_EQ(calls[2].intArgument, 5);

    usbsim::recordCalls(false);  // drops what was kept
    EXPECT_TRUE(usbsim::calls().empty());
    // A call made while recording is off must not bring the list back.
    USB_Cleanup();
    EXPECT_TRUE(usbsim::calls().empty());
}

}  // namespace
}  // namespace sdktest
