// sdk_fixture.h - shared helpers of the SDK tests.
#ifndef USBCAMSDK_TESTS_SDK_FIXTURE_H
#define USBCAMSDK_TESTS_SDK_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "usbcamsdk/SimControl.h"
#include "usbcamsdk/USBCamSDK.h"

namespace sdktest {

// A directory of the system's temporary directory, removed with everything in it at the end
// of the test.
class TempDir {
  public:
    TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes text into a file of the directory and returns its path.
    std::string write(const std::string &name, const std::string &text) const;

  private:
    fctest::TemporaryDirectory directory_;
    std::string path_;
};

// What a child process did.
struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with extra environment entries ("NAME=value") and waits for it.
ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extraEnvironment = {});

// A camera with its own serial number and the default modes.
usbsim::CameraSpec camera(const std::string &serial, std::uint32_t vid = 0x1d6b,
                          std::uint32_t pid = 0x0102);

USB_LOGIN_INPUT_INFO loginInput(const usbsim::CameraSpec &camera);

// Calls that carry an input record through USB_CONFIG_INPUT_INFO.
int setConfig(int handle, unsigned int command, void *record, unsigned int size);
int setMode(int handle, int format, unsigned width, unsigned height, unsigned frameRate);
int registerCallback(int handle, USB_EVENT_CALLBACK callback, void *user);
int startPreview(int handle, void *window = nullptr);
int capture(int handle, const std::string &path);

// One delivered event.
struct Event {
    int handle;
    unsigned int event;
    unsigned int status;
    void *detail;
    std::thread::id thread;
};

// Collects events delivered to eventCallback with this object as the user pointer.
class EventLog {
  public:
    void add(const Event &event);
    std::vector<Event> events() const;
    // Waits until at least count events arrived; false when they did not within seconds.
    bool waitFor(std::size_t count, int seconds = 10) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

int eventCallback(int handle, unsigned int event, void *detail, unsigned int status, void *user);

// Turns the record of calls on, resets the simulator to the default camera and starts the
// SDK; ends everything after.
class SdkTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    int loginDefault();
};

// SdkTest with the default camera logged in as handle_ (the first handle, 0).
class LoggedInSdkTest : public SdkTest {
  protected:
    void SetUp() override {
        SdkTest::SetUp();
        handle_ = loginDefault();
        ASSERT_EQ(handle_, 0);
    }
    int handle_ = -1;
};

// Number of threads of this process (entries of /proc/self/task; Windows: a Toolhelp snapshot).
int processThreads();

}  // namespace sdktest

#endif
