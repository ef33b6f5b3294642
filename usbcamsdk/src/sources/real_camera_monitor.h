// real_camera_monitor.h - notices real cameras coming and going: udev or inotify on /dev
// (sources/v4l2/), device notifications or a re-enumeration timer (sources/dshow/).
#ifndef USBCAMSDK_REAL_CAMERA_MONITOR_H
#define USBCAMSDK_REAL_CAMERA_MONITOR_H

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/sdk_log.h"

namespace usbcam {

// A thread that calls onChange whenever a video4linux device may have been added or removed.
// With a udev daemon running (its control socket exists) it listens to a libudev monitor on
// the video4linux subsystem; containers often run none, and then it watches /dev with inotify
// for video nodes (and, for a sysfs root other than /sys, that tree's class/video4linux/
// directory, where inotify works). Bursts of events give one call, about kSettleMs after the
// first. onChange runs on the monitor's thread and may take any lock except one held while
// the monitor is destroyed. The destructor stops and joins the thread (not from onChange).
class RealCameraMonitor {
  public:
    // Starts watching; null with the reason in description when nothing can be watched.
    // description says which source is used. What throws on the thread (onChange too) is
    // written to log; an onChange that throws is called again at the next change, anything
    // else ends the thread.
    static std::unique_ptr<RealCameraMonitor> start(const std::string &sysfsRoot,
                                                    std::function<void()> onChange, SdkLog &log,
                                                    std::string &description);
    ~RealCameraMonitor();
    RealCameraMonitor(const RealCameraMonitor &) = delete;
    RealCameraMonitor &operator=(const RealCameraMonitor &) = delete;

    static constexpr int kSettleMs = 100;
    // Where a running udev daemon keeps its control socket.
    static constexpr const char *kUdevControl = "/run/udev/control";

  private:
    struct Watch;
    RealCameraMonitor(std::unique_ptr<Watch> watch, std::function<void()> onChange, SdkLog &log,
                      int wakeFd);
    // The thread: watch(), guarded.
    void run();
    void watch();

    std::unique_ptr<Watch> watch_;
    std::function<void()> onChange_;
    SdkLog &log_;
    int wakeFd_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
