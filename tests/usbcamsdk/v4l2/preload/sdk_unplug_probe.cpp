// sdk_unplug_probe.cpp - drives libusbcamsdk.so through an unplug and re-plug of a real camera
// that the LD_PRELOAD fake of /dev/video0 provides. It makes its own fake sysfs tree, points
// USBCAMSDK_SYSFS_ROOT at it, and pulls the camera by writing "unplugged" into the fake's
// control file ($FAKE_V4L2_CONTROL) and removing its sysfs entry. Prints one line per step;
// exits 0 when every step held, 1 at the first that did not.
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_sysfs.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

// The SDK may call onEvent on a thread of its own while main waits, so the mutex guards statuses
// and changed wakes the waiter. The list is only appended to: the status of the nth plug event
// stays at index n - 1, which waitForStatus relies on.
std::mutex mutex;
std::condition_variable changed;
std::vector<unsigned int> statuses;

int onEvent(int, unsigned int event, void *, unsigned int status, void *) {
    if (event != USB_EVENT_DEVICE_PLUG) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    statuses.push_back(status);
    changed.notify_all();
    return 0;
}

// count is the position of the event since registration, starting at 1, and not a number of new
// events. waitForStatus(2, 1) therefore holds when statuses[1] is 1, at once if that event came
// before the call. A wrong status at that position cannot change any more, so the wait then runs
// its full 10 seconds and returns false.
bool waitForStatus(std::size_t count, unsigned int status) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] {
        return statuses.size() >= count && statuses[count - 1] == status;
    });
}

// Returns 1 so that main can report and leave in one statement. A failed waitForStatus makes no
// SDK call itself, so the error printed for it does not describe the wait.
int failed(const std::string &step) {
    std::printf("FAIL %s (last error %u: %s)\n", step.c_str(), USB_GetLastError(),
                USB_GetErrorMsg(USB_GetLastError()));
    std::fflush(stdout);
    return 1;
}

// Flushed line by line, because output into a pipe is buffered and would be lost if a later step
// crashed. real_camera_tools_test.cpp searches for two of these texts, so a change of wording has
// to be made there too.
void step(const std::string &text) {
    std::printf("ok %s\n", text.c_str());
    std::fflush(stdout);
}

int setConfig(int handle, unsigned int command, void *record, unsigned int size) {
    USB_CONFIG_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.lpInBuffer = record;
    input.dwInBufferSize = size;
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    return USB_SetDeviceConfig(handle, command, &input, &output);
}

int startPreview(int handle) {
    USB_PREVIEW_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwSize = sizeof param;
    param.dwStreamType = USB_PREVIEW_STREAM_MAIN;
    return USB_StartPreview(handle, &param);
}

// The record is zeroed and at most size - 1 bytes are copied, so the path stays terminated; a
// longer one is cut off. A result of 0 means failure, unlike startPreview, where a negative number
// does.
int capture(int handle, const std::string &path) {
    USB_CAPTURE_PARAM param;
    std::memset(&param, 0, sizeof param);
    std::strncpy(param.szFilePath, path.c_str(), sizeof param.szFilePath - 1);
    return USB_Capture(handle, &param);
}

int deviceCount() {
    USB_DEVICE_COUNT_COND condition{1, 1};
    return USB_GetDeviceCountEx(&condition);
}

}  // namespace

int main(int argc, char **argv) {
    // Exit code 2 keeps wrong usage apart from a failed step, which gives 1. The null check also
    // has to come before control is built below, since a std::string must not be made from a null
    // pointer.
    if (argc != 2 || std::getenv("FAKE_V4L2_CONTROL") == nullptr) {
        std::fprintf(stderr, "usage: FAKE_V4L2_CONTROL=FILE sdk_unplug_probe OUTPUT_DIR\n");
        return 2;
    }
    const std::string output = argv[1];
    const std::string control = std::getenv("FAKE_V4L2_CONTROL");
    fakev4l2::FakeSysfs sysfs;
    fakev4l2::FakeUsbDevice camera;
    sysfs.addNode("video0", camera, "1.0", 0);
    // Both variables are settled before the first SDK call. An inherited devices file would add
    // virtual cameras and upset the exact counts of 1 and 0 checked below.
    setenv("USBCAMSDK_SYSFS_ROOT", sysfs.root().c_str(), 1);
    unsetenv("USBCAMSIM_DEVICES");

    if (USB_Init() == 0) return failed("USB_Init");
    USB_SetLogToFile(4, (output + "/sdk-log").c_str(), 0);
    if (deviceCount() != 1) return failed("one camera, the real one, without the default camera");
    USB_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    if (USB_EnumDevices(1, &info) == 0 || std::string(info.szSerialNumber) != "DESK-0001")
        return failed("enumeration");
    USB_LOGIN_INPUT_INFO login;
    std::memset(&login, 0, sizeof login);
    login.dwSize = sizeof login;
    login.dwVID = info.dwVID;
    login.dwPID = info.dwPID;
    std::strcpy(login.szSerialNumber, info.szSerialNumber);
    USB_LOGIN_OUTPUT_INFO answer;
    std::memset(&answer, 0, sizeof answer);
    answer.dwSize = sizeof answer;
    const int handle = USB_Login(&login, &answer);
    if (handle < 0) return failed("login");
    USB_EVENT_CALLBACK_PARAM events;
    std::memset(&events, 0, sizeof events);
    // Registered before the preview starts, so that the first unplug is the first entry in
    // statuses; the later waits count on from there.
    events.fnEventCallBack = onEvent;
    if (setConfig(handle, USB_SET_EVENTCALLBACK, &events, sizeof events) == 0)
        return failed("event registration");
    USB_VIDEO_PARAM mode;
    std::memset(&mode, 0, sizeof mode);
    mode.iFormatType = USB_VIDEO_FORMAT_MJPEG;
    mode.dwWidth = 1280;
    mode.dwHeight = 720;
    // The step's text names 30 as the nearest rate. What is checked is that the request for 25 is
    // accepted, not which rate results.
    mode.dwFrameRate = 25;
    if (setConfig(handle, USB_SET_VIDEO_PARAM, &mode, sizeof mode) == 0)
        return failed("MJPEG 1280x720 at 25 (nearest 30)");
    const int channel = startPreview(handle);
    if (channel < 0) return failed("preview");
    if (capture(handle, output + "/before.jpg") == 0) return failed("capture before unplug");
    step("streaming and capturing");

    // Pulled out while streaming.
    std::ofstream(control) << "unplugged\n";
    // Both halves are needed: the control file makes the running stream fail, and the missing
    // sysfs entry takes the camera out of the device count. The temporary stream above is closed
    // at the end of its statement, so its text is written before the entry goes.
    sysfs.removeUsbDevice(camera);
    if (!waitForStatus(1, 0)) return failed("event 31 status 0 after the stream failed");
    // Here success of the call is the failure of the step. The last error is read directly after
    // the call, before another SDK call could replace it.
    if (capture(handle, output + "/away.jpg") != 0 ||
        USB_GetLastError() != USB_ERROR_DEVICE_UNPLUGGED)
        return failed("capture while away fails as unplugged");
    if (startPreview(handle) >= 0 || USB_GetLastError() != USB_ERROR_DEVICE_UNPLUGGED)
        return failed("preview while away fails as unplugged");
    if (deviceCount() != 0) return failed("no camera while away");
    step("unplugged: event, calls refused");

    // Plugged in again into the same port (a new USB device number).
    std::ofstream(control) << "plugged\n";
    camera.devnum = 7;
    sysfs.addNode("video0", camera, "1.0", 0);
    if (deviceCount() != 1) return failed("the camera is back");
    // The second entry has to be the return of the camera. Had the unplug been reported twice,
    // statuses[1] would be 0 and this step would fail.
    if (!waitForStatus(2, 1)) return failed("event 31 status 1 after re-plug");
    // Uses the handle from before the unplug, without a new login.
    const int again = startPreview(handle);
    if (again < 0) return failed("the same handle previews again");
    if (capture(handle, output + "/after.jpg") == 0) return failed("capture after re-plug");
    // Ends the stream so that no failing read can report the next unplug.
    if (USB_StopChannel(handle, again) == 0) return failed("stop");
    step("re-plugged: the same login works");

    // Not streaming: the hot-plug monitor alone notices (inotify, no udev daemon here).
    std::ofstream(control) << "unplugged\n";
    sysfs.removeUsbDevice(camera);
    // The positions keep counting over the whole run: the four events expected are 0, 1, 0, 1.
    if (!waitForStatus(3, 0)) return failed("event 31 status 0 from the hot-plug monitor");
    std::ofstream(control) << "plugged\n";
    camera.devnum = 8;
    sysfs.addNode("video0", camera, "1.0", 0);
    if (!waitForStatus(4, 1)) return failed("event 31 status 1 from the hot-plug monitor");
    step("hot-plug monitor: pulled out and plugged in");
    if (USB_Logout(handle) == 0) return failed("logout");
    if (USB_Cleanup() == 0) return failed("cleanup");
    return 0;
}
