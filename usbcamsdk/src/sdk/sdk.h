// sdk.h - the state of the camera SDK and its operations.
#ifndef USBCAMSDK_SDK_H
#define USBCAMSDK_SDK_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/hotplug_watcher.h"
#include "sdk/camera_set.h"
#include "sdk/event_hub.h"
#include "sdk/login_table.h"
#include "sdk/preview_channel.h"
#include "sources/camera_source.h"
#include "sources/real_camera_monitor.h"
#include "usbcamsdk/SimControl.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// What an operation returns on success when its C function answers no value of its own.
inline constexpr long kSucceeded = 1;

// Threads and channels taken out of the SDK state under the lock, to be stopped and joined
// after it is released (joining under the lock could wait for a callback that needs it).
struct Teardown {
    std::vector<std::shared_ptr<PreviewChannel>> channels;
    std::unique_ptr<HotplugWatcher> watcher;
    std::unique_ptr<RealCameraMonitor> monitor;
    std::thread eventThread;

    // Stops the channels, then the watchers, then joins the event thread. Lock released.
    void finish();
};

// The SDK: one instance per process, never destroyed (threads may outlive static
// destruction when a client never calls USB_Cleanup). It owns the pieces and wires them
// together: the camera set (which cameras are attached, real-camera rescans), the login table
// (handles, settings, channels) and, while initialised, the event hub (event callbacks and the
// event thread), the hot-plug watcher and the real-camera monitor; it holds the lifecycle
// (USB_Init, USB_Cleanup, the simulator's reset).
//
// Locks: one lock of the Sdk guards the camera set and the login table together (a login's
// checks read both). The event hub has its own lock, taken after the Sdk's when an event is
// posted or a callback registered; the hub never takes the Sdk's lock. The Sdk's lock is never
// held while a client callback runs or while an SDK thread is joined, nor while a real camera
// checks a mode or starts its stream (the login is looked up again afterwards); reading sysfs
// and probing a newly seen node during enumeration happen under it. Every public method may
// be called from any thread, including an event callback and a channel thread's end.
class Sdk {
  public:
    static Sdk &instance();

    // The C operations, one per USB_* function (see USBCamSDK.h): the value the function
    // returns, or the failure whose code becomes the last error.
    Result<long> init();
    Result<long> setLogToFile(int level, const char *directory, int autoDelete);
    Result<long> deviceCount(const USB_DEVICE_COUNT_COND *condition);
    // answer, when not null: bytes copied over the records (as many as fit) in place of the
    // attached cameras, once the call's checks passed.
    Result<long> enumDevices(int count, USB_DEVICE_INFO *devices,
                             const std::vector<std::uint8_t> *answer = nullptr);
    Result<long> login(const USB_LOGIN_INPUT_INFO *input, USB_LOGIN_OUTPUT_INFO *output);
    Result<long> logout(int handle);
    Result<long> setConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                           USB_CONFIG_OUTPUT_INFO *output);
    // capsAnswer, when not null: bytes copied to the output (as many as fit) in place of the
    // camera's video modes, once the call's checks passed.
    Result<long> getConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                           USB_CONFIG_OUTPUT_INFO *output,
                           const std::vector<std::uint8_t> *capsAnswer = nullptr);
    Result<long> startPreview(int handle, const USB_PREVIEW_PARAM *param);
    Result<long> stopChannel(int handle, int channel);
    Result<long> capture(int handle, const USB_CAPTURE_PARAM *param);
    Result<long> cleanup();

    // The camera controls of SimControl.h.
    void reset(const std::vector<usbsim::CameraSpec> &cameras);
    bool plug(const usbsim::CameraSpec &camera);
    bool unplug(const std::string &serialNumber);
    std::vector<usbsim::CameraSpec> attachedCameras();
    std::string deviceNode(const std::string &serialNumber);
    void raiseEvent(unsigned int event, unsigned int status);
    void waitForEvents();

    SdkLog &log() { return log_; }

  private:
    Sdk() : cameras_(log_) {}

    // Lock held: the login for handle after the common checks (initialised, known handle
    // and, unless allowUnplugged, a camera still attached).
    Result<Login *> checkedLogin(int handle, bool allowUnplugged = false);
    // Lock held: the attached camera a login names, null while it is away.
    const AttachedCamera *cameraOf(const Login &login) const;
    // Called on a channel thread when its camera failed or went away.
    void streamEnded(int handle, const PreviewChannel *channel, unsigned int error);
    // Lock held: ends the SDK (logins, channels, event hub, watchers) and returns what is to be
    // joined.
    Teardown shutDownLocked();
    // Lock held: starts the event hub, the hot-plug watcher and the real-camera monitor.
    void startThreadsLocked();
    HotplugReply applyHotplug(const HotplugRequest &request);
    // Lock held: reads the real cameras again; posts event 31 for each one that came or went
    // and hands back the channels to stop once the lock is released.
    void rescanRealLocked(std::vector<std::shared_ptr<PreviewChannel>> &stopped);
    // Rescans from a thread of the SDK's own (the real-camera hot-plug monitor).
    void rescanReal();
    // Lock held: queues an event when the event thread runs.
    void postEventLocked(unsigned int event, unsigned int status);

    Result<long> setVideoParam(std::unique_lock<std::mutex> &lock, int handle,
                               const USB_VIDEO_PARAM &param);
    Result<long> writeVideoCaps(std::unique_lock<std::mutex> &lock, int handle,
                                USB_CONFIG_OUTPUT_INFO *output);

    SdkLog log_;  // first: the pieces write to it
    std::mutex mutex_;
    bool initialized_ = false;
    CameraSet cameras_;
    LoginTable logins_;
    std::shared_ptr<EventHub> events_;  // while initialised
    std::unique_ptr<HotplugWatcher> watcher_;
    std::unique_ptr<RealCameraMonitor> monitor_;
};

// The process-wide last error of the C interface.
unsigned int lastError();
void setLastError(unsigned int code);

}  // namespace usbcam

#endif
