// sdk_fixture.cpp - shared helpers of the SDK tests, on every system. The part that differs
// (the thread count) is in thread_count.cpp and in windows/.
#include "sdk_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/ChildProcess.h"
#include "support/Environment.h"

namespace sdktest {

// Provides the scratch files, child processes, filled-in SDK parameter records, event log and test
// setup that the SDK tests share. The record helpers zero a structure before setting fields, so
// whatever a test does not name reaches the SDK as zero; setMode and registerCallback then pass
// theirs on through setConfig. Events travel from the SDK through eventCallback into an EventLog,
// whose mutex lets a test wait on one thread while events arrive on another. SdkTest resets the
// simulator before it starts the SDK.
TempDir::TempDir() : directory_("usbcamsdk-case"), path_(directory_.path().string()) {}

std::string TempDir::write(const std::string &name, const std::string &text) const {
    const std::string path = file(name);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extraEnvironment) {
    std::map<std::string, std::string> environment = fctest::currentEnvironment();
    // Each entry is split at its first "=", so "A=b=c" sets A to "b=c". An extra entry overrides
    // an inherited one, and the last of several with the same name wins.
    for (const std::string &entry : extraEnvironment) {
        const std::string::size_type equals = entry.find('=');
        environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // A limit only so that a hung helper fails its test instead of the whole run.
    const fctest::ProcessResult child =
        fctest::runProcess(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()),
                           environment, std::filesystem::current_path(), std::chrono::seconds(120));
    ProcessResult result;
    // A child that ran out of time or was ended by a signal reports -1, so its result cannot pass
    // for a normal exit code.
    result.exitCode = child.finishedInTime && child.signal == 0 ? child.exitCode : -1;
    result.out = child.out;
    result.err = child.err;
    return result;
}

usbsim::CameraSpec camera(const std::string &serial, std::uint32_t vid, std::uint32_t pid) {
    usbsim::CameraSpec result = usbsim::defaultCamera();
    result.serialNumber = serial;
    result.vid = vid;
    result.pid = pid;
    return result;
}

USB_LOGIN_INPUT_INFO loginInput(const usbsim::CameraSpec &camera) {
    USB_LOGIN_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.dwSize = sizeof input;
    input.dwTimeout = 5000;
    input.dwVID = camera.vid;
    input.dwPID = camera.pid;
    // One byte less than the field is copied; the last stays zero from the memset, so a longer
    // serial number is cut but still terminated.
    std::strncpy(input.szSerialNumber, camera.serialNumber.c_str(),
                 sizeof input.szSerialNumber - 1);
    input.byLoginMode = 1;
    return input;
}

// Only the address of the record is passed on, so it must stay valid during the call; size has to
// be that of the record's own type.
int setConfig(int handle, unsigned int command, void *record, unsigned int size) {
    USB_CONFIG_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.lpInBuffer = record;
    input.dwInBufferSize = size;
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    return USB_SetDeviceConfig(handle, command, &input, &output);
}

int setMode(int handle, int format, unsigned width, unsigned height, unsigned frameRate) {
    USB_VIDEO_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.iFormatType = format;
    param.dwWidth = width;
    param.dwHeight = height;
    param.dwFrameRate = frameRate;
    return setConfig(handle, USB_SET_VIDEO_PARAM, &param, sizeof param);
}

int registerCallback(int handle, USB_EVENT_CALLBACK callback, void *user) {
    USB_EVENT_CALLBACK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.fnEventCallBack = callback;
    param.pUser = user;
    return setConfig(handle, USB_SET_EVENTCALLBACK, &param, sizeof param);
}

int startPreview(int handle, void *window) {
    USB_PREVIEW_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    param.hWindow = window;
    return USB_StartPreview(handle, &param);
}

int capture(int handle, const std::string &path) {
    USB_CAPTURE_PARAM param;
    std::memset(&param, 0, sizeof param);
    // A path longer than the field is cut without an error and stays terminated by the zeroed last
    // byte.
    std::strncpy(param.szFilePath, path.c_str(), sizeof param.szFilePath - 1);
    return USB_Capture(handle, &param);
}

void EventLog::add(const Event &event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
}

// Returns a copy made under the lock, so the caller can walk through it while further events are
// added.
std::vector<Event> EventLog::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// The count covers all events since the log was created, not just new ones: after two events,
// waitFor(2) returns at once and waitFor(3) waits for one more. The predicate is checked under the
// lock, so an event added just before the wait is not missed.
bool EventLog::waitFor(std::size_t count, int seconds) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return events_.size() >= count; });
}

// The user pointer given at registration must be an EventLog that outlives the delivery of events.
// The detail pointer is stored as it came, without a copy of what it points to; the thread id is
// that of the delivering thread.
int eventCallback(int handle, unsigned int event, void *detail, unsigned int status, void *user) {
    static_cast<EventLog *>(user)->add(
        Event{handle, event, status, detail, std::this_thread::get_id()});
    return 1;
}

// A derived fixture has to call this first, as LoggedInSdkTest does, before it logs in.
void SdkTest::SetUp() {
    usbsim::recordCalls(true);  // the tests read the calls back
    usbsim::reset({usbsim::defaultCamera()});
    ASSERT_NE(USB_Init(), 0) << USB_GetLastError();
}

void SdkTest::TearDown() { usbsim::reset({}); }

int SdkTest::loginDefault() {
    USB_LOGIN_INPUT_INFO input = loginInput(usbsim::defaultCamera());
    USB_LOGIN_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    output.dwSize = sizeof output;
    return USB_Login(&input, &output);
}

}  // namespace sdktest
