// Bad input to the SDK never hangs or crashes it: deeply nested or out-of-range JSON, a FIFO
// or a huge file where a picture or a request should be, a request of another user, and a
// control directory that others can write to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sdk_fixture.h"

namespace sdktest {
namespace {

namespace fs = std::filesystem;

// Opens a FIFO for writing when a reader still blocks on it after a while, so that a test of
// code that wrongly opens it blocking ends (and fails) instead of hanging.
class FifoWatchdog {
  public:
    // The thread uses this object's members through this, so it is started in the body, once they
    // are all initialised.
    explicit FifoWatchdog(std::vector<std::string> fifos) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this] {
            // A grace period of 200 × 50 ms = 10 s, cut short by done_. Code that behaves has
            // finished by then, and the FIFO has not been touched.
            for (int i = 0; i < 200 && !done_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            while (!done_) {
                for (const std::string &fifo : fifos_) {
                    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it
                    // open for reading. Success therefore proves that a reader is there, and it
                    // also releases a reader stuck in open(); the close that follows gives it end
                    // of file.
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        fired_ = true;
                        ::close(fd);
                    }
                }
                // Keeps trying after it has fired, as the code under test may open the FIFO again.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~FifoWatchdog() {
        // Must be set before the join, or the thread would never leave its loop. The join then
        // waits for at most about one 50 ms sleep.
        done_ = true;
        thread_.join();
    }
    bool fired() const { return fired_; }

  private:
    std::vector<std::string> fifos_;
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Runs the SDK in a child process, so that a crash or a stack overflow shows up as an exit code
// instead of ending the whole test program.
ProcessResult probe(const std::string &devicesFile) {
    return runProcess({DEVICES_PROBE}, {"USBCAMSIM_DEVICES=" + devicesFile});
}

std::string longKeyOverManyValues() {
    std::string text = "{\"cameras\": [], \"" + std::string(400000, 'k') + "\": [0";
    // Starts at 1 because the opening text already holds the first 0, which makes 100,000 values.
    // The text is only about 600 KB, but a copy of the key for each value would come to 40 GB.
    for (int i = 1; i < 100000; ++i) text += ",0";
    return text + "]}";
}

TEST(BadInputTest, DevicesAndCameraFilesThatAreTooDeepOrOutOfRangeAreRefusedCleanly) {
    TempDir dir;
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"200 KB of nested brackets", std::string(200000, '['), "nested deeper than 32 levels"},
        {"nesting inside a camera",
         "{\"cameras\": [{\"serialNumber\": \"N\", \"vid\": 1, \"pid\": 2, \"modes\": " +
             std::string(40, '[') + std::string(40, ']') + "}]}",
         "nested deeper than 32 levels"},
        // A path per value would take the key's 400 KB for each of 100,000 values.
        {"a long key over many values", longKeyOverManyValues(), "unknown field"},
        {"a number out of range",
         R"({"cameras": [{"serialNumber": "N", "vid": 1e999, "pid": 2, "modes": []}]})",
         "not valid JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.write("devices.json", c.text);
        const ProcessResult result = probe(file);
        // The probe itself ends normally even when USB_Init refuses the file; the refusal shows as
        // init=0 in its output.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("init=0"), std::string::npos) << result.out;

        // The command line tool reads the same file and has to refuse it too, with its own exit
        // code.
        const ProcessResult plug = runProcess({USBCAMSIM_TOOL, "plug", file});
        EXPECT_EQ(plug.exitCode, 2) << "usage error, not a crash: " << plug.err;
    }
    // This file holds a single camera instead of a list of them. 1e999 is beyond the largest
    // double, about 1.8e308.
    const std::string camera =
        dir.write("camera.json",
                  R"({"serialNumber": "N", "vid": 1, "pid": 2, "modes": [], "deviceType": 1e999})");
    const ProcessResult plug = runProcess({USBCAMSIM_TOOL, "plug", camera});
    EXPECT_EQ(plug.exitCode, 2) << plug.err;
    EXPECT_NE(plug.err.find("not valid JSON"), std::string::npos) << plug.err;
}

TEST(BadInputTest, ADevicesFileThatIsAFifoOrHugeIsRefused) {
    TempDir dir;
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait for ever.
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo.json").c_str(), 0600));
    FifoWatchdog watchdog({dir.file("fifo.json")});
    const ProcessResult fifo = probe(dir.file("fifo.json"));
    EXPECT_FALSE(watchdog.fired()) << "the devices file was opened blocking";
    EXPECT_NE(fifo.err.find("cannot read the devices file"), std::string::npos) << fifo.err;

    const std::string huge = dir.file("huge.json");
    ::close(::open(huge.c_str(), O_WRONLY | O_CREAT, 0600));
    // 8 GiB; the ll suffix is needed because 8 << 30 does not fit in a 32-bit int.
    ASSERT_EQ(0, ::truncate(huge.c_str(), 8ll << 30));  // sparse: takes no disk space
    const ProcessResult big = probe(huge);
    EXPECT_EQ(big.exitCode, 0) << big.err;
    // The system's text for EFBIG.
    EXPECT_NE(big.err.find("File too large"), std::string::npos) << big.err;
}

class StillPictureTest : public SdkTest {};

TEST_F(StillPictureTest, AStillPictureThatIsAFifoNeverBlocksThePreview) {
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("still.jpg").c_str(), 0600));
    usbsim::CameraSpec camera = usbsim::defaultCamera();
    camera.picturePath = dir.file("still.jpg");
    usbsim::reset({camera});
    ASSERT_NE(USB_Init(), 0);
    USB_LOGIN_INPUT_INFO input = loginInput(camera);
    USB_LOGIN_OUTPUT_INFO output{};
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    ASSERT_GE(handle, 0);
    // Started just before the preview, so that the grace period covers the calls that could open
    // the picture.
    FifoWatchdog watchdog({dir.file("still.jpg")});
    const int channel = startPreview(handle);
    EXPECT_GE(channel, 0);
    EXPECT_NE(capture(handle, dir.file("shot.jpg")), 0) << "the test scene is shown instead";
    EXPECT_FALSE(watchdog.fired()) << "the still picture was opened blocking";
    USB_StopChannel(handle, channel);
}

class ControlRequestTest : public SdkTest {
  protected:
    // The variable must be set: a std::string cannot be made from the null pointer that getenv
    // returns otherwise.
    std::string control() const { return std::getenv("USBCAMSIM_CONTROL_DIR"); }
    // This process's inbox in the control directory, made by USB_Init; "" when there is none.
    std::string inbox() const {
        // The closing dash keeps process 12 from matching the inbox of process 123.
        const std::string prefix = "proc-" + std::to_string(::getpid()) + "-";
        for (const auto &entry : fs::directory_iterator(control())) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
        }
        return "";
    }
    // Puts the file at staged into the inbox as name, the way usbcam-sim hands in a request.
    void handIn(const std::string &staged, const std::string &name) const {
        // A rename within one file system is atomic, so the SDK never sees a half-written request;
        // that is why the tests stage their files in the control directory itself. A failed ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_EQ(0, ::rename(staged.c_str(), (inbox() + "/" + name).c_str()));
    }
    // Waits for a reply to the request name; false when none came.
    bool replied(const std::string &name) const {
        // Polls for up to 200 × 25 ms = 5 s.
        for (int i = 0; i < 200; ++i) {
            if (fs::exists(inbox() + "/done-" + name)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    std::string replyTo(const std::string &name) const {
        // A missing reply reads as an empty string, so a search in it finds nothing.
        std::ifstream in(inbox() + "/done-" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ControlRequestTest, AFifoOrALinkToAHugeFileIsAnsweredAndShutDownStaysQuick) {
    TempDir dir;
    ASSERT_FALSE(inbox().empty()) << "USB_Init made no inbox";
    const std::string fifoName = "req-1-1-1.json";
    ASSERT_EQ(0, ::mkfifo((control() + "/.fifo").c_str(), 0600));
    const std::string huge = dir.file("huge");
    ::close(::open(huge.c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(0, ::truncate(huge.c_str(), 8ll << 30));
    const std::string linkName = "req-1-1-2.json";
    // The later rename moves the link itself and not its target, so the SDK is handed a link.
    ASSERT_EQ(0, ::symlink(huge.c_str(), (control() + "/.link").c_str()));
    // Watches the name the request has once it is claimed. If that naming changes in the SDK, this
    // path must follow, or the watchdog can neither notice nor release a blocked reader.
    FifoWatchdog watchdog({inbox() + "/claimed-" + std::to_string(::getpid()) + "-" + fifoName});
    handIn(control() + "/.fifo", fifoName);
    handIn(control() + "/.link", linkName);
    EXPECT_TRUE(replied(fifoName));
    EXPECT_TRUE(replied(linkName));
    EXPECT_NE(replyTo(linkName).find("cannot read the request"), std::string::npos);
    // Cleaned up before the watchdog is asked, so that a shutdown held up by a blocked reader
    // counts as well.
    EXPECT_NE(USB_Cleanup(), 0);
    EXPECT_FALSE(watchdog.fired()) << "the request was opened blocking";
}

TEST_F(ControlRequestTest, ARequestOfAnotherUserIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "writing a file of another user needs root";
    ASSERT_FALSE(inbox().empty()) << "USB_Init made no inbox";
    const std::string name = "req-1-1-3.json";
    const std::string path = control() + "/.staging";
    std::ofstream(path) << R"({"action": "plug", "camera": {"serialNumber": "FOREIGN-1", "vid": 1,
        "pid": 2, "modes": []}})";
    // The rename in handIn keeps the owner, so the request arrives as another user's file.
    ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
    handIn(path, name);
    // A request of this user after it shows when the foreign one was handled (in order).
    const std::string own = "req-1-1-4.json";
    // No camera has this serial number, and none is needed: any reply will do as the sign that the
    // earlier request has been dealt with.
    std::ofstream(control() + "/.own") << R"({"action": "unplug", "serialNumber": "NONE"})";
    handIn(control() + "/.own", own);
    ASSERT_TRUE(replied(own));
    for (const auto &camera : usbsim::attachedCameras())
        EXPECT_NE(camera.serialNumber, "FOREIGN-1");
    EXPECT_FALSE(fs::exists(inbox() + "/done-" + name)) << "no reply to another user";
    // The ignored request is also taken out of the inbox and not left lying there.
    EXPECT_FALSE(fs::exists(inbox() + "/" + name));
}

TEST_F(ControlRequestTest, AControlDirectoryThatOthersCanWriteToIsNotWatched) {
    fs::permissions(control(), fs::perms(0777));
    // Ends the fixture's initialisation, so that the next USB_Init looks at the directory with its
    // new permissions.
    USB_Cleanup();
    ::testing::internal::CaptureStderr();
    // USB_Init still succeeds; the directory only earns a warning on stderr.
    ASSERT_NE(USB_Init(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Made private to its owner again, so that the loosened permissions do not outlast the test.
    fs::permissions(control(), fs::perms(0700));
    EXPECT_NE(err.find("others can write to the control directory"), std::string::npos) << err;
}

}  // namespace
}  // namespace sdktest
