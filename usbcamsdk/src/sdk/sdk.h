// sdk.h - the state of the camera SDK and its operations.
#ifndef USBCAMSDK_SDK_H
#define USBCAMSDK_SDK_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/call_recorder.h"
#include "api/fault_injector.h"
#include "base/outcome.h"
#include "base/sdk_log.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/hotplug_watcher.h"
#include "hotplug/real_camera_monitor.h"
#include "sdk/camera_registry.h"
#include "sdk/event_dispatcher.h"
#include "sdk/preview_channel.h"
#include "sources/camera_source.h"
#include "sources/v4l2/device_io.h"
#include "sources/v4l2/sysfs_scan.h"
#ifdef _WIN32
#include "sources/dshow/dshow_scanner.h"
#endif
#include "usbcamsdk/SimControl.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// One login: the identity of the camera it names, its settings and its preview channel. A
// login outlives its camera: while no attached camera has its identity its calls fail with
// USB_ERROR_DEVICE_UNPLUGGED, and when a camera with that identity is attached again the same
// login works again.
struct Login {
    int handle = -1;
    std::uint32_t vid = 0;
    std::uint32_t pid = 0;
    std::string serialNumber;
    std::optional<StreamMode> mode;
    int streamType = USB_VIDEO_FORMAT_MJPEG;
    USB_EVENT_CALLBACK callback = nullptr;
    void *user = nullptr;
    std::shared_ptr<PreviewChannel> channel;  // shared with captures waiting for a frame
    int channelNumber = -1;
};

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
// destruction when a client never calls USB_Cleanup). One lock guards all state; it is never
// held while a client callback runs or while an SDK thread is joined, nor while a real camera
// checks a mode or starts its stream (the login is looked up again afterwards); reading sysfs
// and probing a newly seen node during enumeration happen under it. Every public method may
// be called from any thread, including an event callback.
class Sdk {
  public:
    static Sdk &instance();

    // The C operations, one per USB_* function (see USBCamSDK.h).
    Outcome init();
    Outcome setLogToFile(int level, const char *directory, int autoDelete);
    Outcome deviceCount(const USB_DEVICE_COUNT_COND *condition);
    Outcome enumDevices(int count, USB_DEVICE_INFO *devices);
    Outcome login(const USB_LOGIN_INPUT_INFO *input, USB_LOGIN_OUTPUT_INFO *output);
    Outcome logout(int handle);
    Outcome setConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                      USB_CONFIG_OUTPUT_INFO *output);
    Outcome getConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                      USB_CONFIG_OUTPUT_INFO *output);
    Outcome startPreview(int handle, const USB_PREVIEW_PARAM *param);
    Outcome stopChannel(int handle, int channel);
    Outcome capture(int handle, const USB_CAPTURE_PARAM *param);
    Outcome cleanup();

    // The controls of SimControl.h.
    void reset(const std::vector<usbsim::CameraSpec> &cameras);
    bool plug(const usbsim::CameraSpec &camera);
    bool unplug(const std::string &serialNumber);
    std::vector<usbsim::CameraSpec> attachedCameras();
    std::string deviceNode(const std::string &serialNumber);
    void raiseEvent(unsigned int event, unsigned int status);
    void waitForEvents();
    void overrideDeviceCount(std::optional<int> count);
    void overrideEnumBytes(std::optional<std::vector<std::uint8_t>> bytes);
    void overrideVideoCapBytes(std::optional<std::vector<std::uint8_t>> bytes);

    FaultInjector &faults() { return faults_; }
    CallRecorder &recorder() { return recorder_; }
    SdkLog &log() { return log_; }

  private:
    Sdk() = default;

    // Lock held: the login for handle after the common checks (initialised, known handle
    // and, unless allowUnplugged, a camera still attached); null with failure set otherwise.
    Login *checkedLogin(int handle, Outcome &failure, bool allowUnplugged = false);
    // Lock held: the attached camera a login names, null while it is away.
    const AttachedCamera *cameraOf(const Login &login) const;
    // Lock held: a new source for an attached camera.
    std::unique_ptr<CameraSource> makeSourceLocked(const AttachedCamera &camera);
    // Lock held: takes the channels of the logins on a camera that went away out of them
    // (to be stopped once the lock is released), except skip, whose thread is ending.
    void retireChannelsLocked(const AttachedCamera &camera, const PreviewChannel *skip,
                              std::vector<std::shared_ptr<PreviewChannel>> &stopped);
    // Called on a channel thread when its camera failed or went away.
    void streamEnded(int handle, const PreviewChannel *channel, unsigned int error);
    // Lock held: ends the SDK (logins, channels, event thread, watcher) and returns what is
    // to be joined.
    Teardown shutDownLocked();
    // Lock held: starts the event thread and the hot-plug watcher.
    void startThreadsLocked();
    HotplugReply applyHotplug(const HotplugRequest &request);
    // Lock held: reads the real cameras again; posts event 31 for each one that came or went
    // and hands back the channels to stop once the lock is released.
    void rescanRealLocked(std::vector<std::shared_ptr<PreviewChannel>> &stopped);
    // Rescans from a thread of the SDK's own (the real-camera hot-plug monitor).
    void rescanReal();
    // Lock held: writes the attached cameras to the SDK log when they changed since.
    void logCamerasLocked();
    // Lock held: the distinct registered pairs on live logins, in handle order.
    std::vector<EventTarget> eventTargetsLocked() const;
    bool stillRegisteredLocked(const EventTarget &target) const;
    // Lock held: queues an event when the event thread runs.
    void postEventLocked(unsigned int event, unsigned int status);
    // Lock via lock: waits until no callback runs for the registration of a login that ended.
    void waitForDeliveryLocked(std::unique_lock<std::mutex> &lock, USB_EVENT_CALLBACK callback,
                               void *user);

    Outcome setVideoParam(std::unique_lock<std::mutex> &lock, int handle,
                          const USB_VIDEO_PARAM &param);
    Outcome writeVideoCaps(std::unique_lock<std::mutex> &lock, int handle,
                           USB_CONFIG_OUTPUT_INFO *output);

    std::mutex mutex_;
    bool initialized_ = false;
    CameraRegistry cameras_;
    std::map<int, Login> logins_;
    int nextHandle_ = 0;
    int nextChannel_ = 0;
    std::shared_ptr<EventDispatcher> dispatcher_;
    std::unique_ptr<HotplugWatcher> watcher_;
    std::unique_ptr<RealCameraMonitor> monitor_;
    std::optional<int> deviceCountOverride_;
    std::optional<std::vector<std::uint8_t>> enumOverride_;
    std::optional<std::vector<std::uint8_t>> videoCapOverride_;
    bool realCameras_ = false;  // USBCAMSDK_V4L2 (Windows: USBCAMSDK_DSHOW) was not "0" at USB_Init
    std::shared_ptr<DeviceIo> deviceIo_;
#ifdef _WIN32
    std::unique_ptr<dshow::DshowScanner> scanner_;  // real cameras through DirectShow
#else
    std::unique_ptr<SysfsScanner> scanner_;
#endif
    std::set<std::string> failedKeys_;  // real cameras whose stream failed, until re-plugged
    std::string loggedCameras_;
    std::vector<std::string> startNotes_;  // for the SDK log once it is open

    FaultInjector faults_;
    CallRecorder recorder_;
    SdkLog log_;
};

// The process-wide last error of the C interface.
unsigned int lastError();
void setLastError(unsigned int code);

}  // namespace usbcam

#endif
