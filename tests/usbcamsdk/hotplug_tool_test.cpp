// usbcam-sim reaches the SDK running in this process through the control directory.
#include <cstdlib>

#include "sdk_fixture.h"
#include "support/ThreadSync.h"

namespace sdktest {
namespace {

// Runs the usbcam-sim program as a child process against the SDK living in the test process, and
// checks both ends: the tool's exit code and messages, and the events and camera list seen here.
// The fixture logs in, registers a callback that fills the event log, and offers a helper to run
// the tool and one to look up a serial number. The tests plug and unplug a camera, end the SDK
// from inside the unplug event, pass bad input, and send a request when no SDK is running to
// answer it.
class HotplugToolTest : public LoggedInSdkTest {
  protected:
    void SetUp() override {
        // Has to come first: the registration below needs the handle of the base class's login.
        LoggedInSdkTest::SetUp();
        ASSERT_NE(registerCallback(handle_, eventCallback, &log_), 0);
    }

    static ProcessResult tool(const std::vector<std::string> &arguments,
                              const std::vector<std::string> &environment = {}) {
        std::vector<std::string> argv{USBCAMSIM_TOOL};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv, environment);
    }

    bool attached(const std::string &serial) {
        for (const auto &camera : usbsim::attachedCameras())
            if (camera.serialNumber == serial) return true;
        return false;
    }

    EventLog log_;
    TempDir dir_;
};

TEST_F(HotplugToolTest, PlugAndUnplugReachTheRunningSdk) {
    const std::string file = dir_.write("cam.json", R"({
        "manufacturer": "Tool", "deviceName": "Plugged", "serialNumber": "TOOL-1",
        "vid": "0x1d6b", "pid": "0x0103",
        "modes": [{"format": 101, "width": 320, "height": 240, "frameRates": [15]}]
    })");
    ProcessResult result = tool({"plug", file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("plugged camera TOOL-1"), std::string::npos) << result.out;
    // The tool names the process that answered, which must be this one.
    EXPECT_NE(result.out.find(std::to_string(getpid())), std::string::npos) << result.out;
    // The event arrives on another thread, as checked below, so it may come after the tool has
    // ended.
    ASSERT_TRUE(log_.waitFor(1));
    EXPECT_EQ(log_.events()[0].status, 1u);
    EXPECT_NE(log_.events()[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(attached("TOOL-1"));

    // Two slots: the default camera comes first and the plugged one second.
    USB_DEVICE_INFO devices[2];
    ASSERT_NE(USB_EnumDevices(2, devices), 0);
    EXPECT_EQ(std::string(devices[1].szSerialNumber), "TOOL-1");
    EXPECT_EQ(devices[1].dwPID, 0x0103u);

    result = tool({"plug", file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("attached already"), std::string::npos) << result.err;

    result = tool({"unplug", "TOOL-1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("unplugged camera TOOL-1"), std::string::npos) << result.out;
    ASSERT_TRUE(log_.waitFor(2));
    EXPECT_EQ(log_.events()[1].status, 0u);
    EXPECT_FALSE(attached("TOOL-1"));

    result = tool({"unplug", "TOOL-1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no camera with serial number TOOL-1"), std::string::npos);
    // Neither the second plug nor the second unplug raised an event; the two logged are from the
    // requests that succeeded.
    EXPECT_EQ(log_.events().size(), 2u);
}

// Ends the SDK as soon as a camera is pulled out, as a client whose capture ends with its
// camera does.
int cleanUpOnPullOut(int, unsigned int event, void *, unsigned int status, void *user) {
    if (event == USB_EVENT_DEVICE_PLUG && status == 0) {
        USB_Cleanup();
        // Set only after USB_Cleanup has returned, so the waiting test knows that the clean-up
        // inside the callback did not hang.
        static_cast<fctest::Signal *>(user)->set();
    }
    return 1;
}

TEST_F(HotplugToolTest, AProcessThatEndsAtTheUnplugStillAnswersIt) {
    fctest::Signal cleanedUp;
    ASSERT_NE(registerCallback(handle_, cleanUpOnPullOut, &cleanedUp), 0);
    const ProcessResult result = tool({"unplug", usbsim::defaultCamera().serialNumber});
    EXPECT_TRUE(cleanedUp.wait());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("unplugged camera " + usbsim::defaultCamera().serialNumber),
              std::string::npos)
        << result.out;
}

TEST_F(HotplugToolTest, BadInputIsRefusedWithAClearMessage) {
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // The text spans three lines with the wrong field on the second, which is where the expected
    // "bad.json:2" comes from.
    const std::string badVid = dir_.write("bad.json",
                                          "{\"serialNumber\": \"X\",\n\"vid\": [],\n"
                                          "\"pid\": 1, \"modes\": []}");
    const std::string broken = dir_.write("broken.json", "{\"serialNumber\": ");
    // Input that makes no usable request exits with 2, while a proper request that could not be
    // carried out exits with 1 in the other tests.
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: usbcam-sim plug [--pid PID] FILE"},
        {"unknown command", {"replug"}, 2, "unknown command 'replug'"},
        {"missing file", {"plug", dir_.file("none.json")}, 2, "none.json: cannot read"},
        {"bad field", {"plug", badVid}, 2, "bad.json:2: vid: expected a number or a hex string"},
        {"bad JSON", {"plug", broken}, 2, "broken.json:1: not valid JSON"},
        {"empty serial", {"unplug", ""}, 2, "must not be empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = tool(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const ProcessResult help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("USBCAMSIM_CONTROL_DIR"), std::string::npos);
    // None of the refused calls reached the SDK as an event.
    EXPECT_TRUE(log_.events().empty());
}

TEST_F(HotplugToolTest, WithoutARunningSdkTheRequestIsWithdrawn) {
    // With the SDK ended, nobody is there to take the request.
    ASSERT_NE(USB_Cleanup(), 0);
    const ProcessResult result = tool({"unplug", "VCAM0001"}, {"USBCAMSIM_TIMEOUT_MS=300"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no running process"), std::string::npos) << result.err;
    EXPECT_TRUE(attached("VCAM0001"));
    // Nothing is left behind for the next process to apply.
    ASSERT_NE(USB_Init(), 0);
    // A request left behind would be applied after the new start; waiting first keeps the check
    // below from passing too early.
    usbsim::waitForEvents();
    EXPECT_TRUE(attached("VCAM0001"));
}

}  // namespace
}  // namespace sdktest
