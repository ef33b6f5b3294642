// sdk_lifecycle.cpp - starting and ending the SDK, its log, and the reset of the simulator.
#include <cstdio>

#include "platform/stay_loaded.h"
#include "hotplug/control_dir.h"
#include "platform/process.h"
#include "sdk/sdk.h"

namespace usbcam {

Outcome Sdk::init() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) return Outcome::ok();
    startNotes_.clear();
    loggedCameras_.clear();
#ifdef _WIN32
    realCameras_ = dshow::dshowCamerasEnabled();
    if (realCameras_) {
        if (!scanner_) scanner_ = std::make_unique<dshow::DshowScanner>(dshow::systemDshow());
        std::vector<std::shared_ptr<PreviewChannel>> none;
        rescanRealLocked(none);
        startNotes_.push_back("real cameras through DirectShow (video input devices)");
        if (scanner_->lastFailure() != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08x",
                          static_cast<unsigned int>(scanner_->lastFailure()));
            startNotes_.push_back(
                std::string("real cameras: the video input devices cannot be listed (HRESULT ") +
                code + ")");
        }
    } else {
        startNotes_.push_back(std::string("real cameras are off (") + dshow::kDshowVariable +
                              "=0)");
    }
#else
    realCameras_ = realCamerasEnabled();
    if (realCameras_) {
        if (!deviceIo_) deviceIo_ = systemDeviceIo();
        if (!scanner_) scanner_ = std::make_unique<SysfsScanner>(deviceIo_);
        std::vector<std::shared_ptr<PreviewChannel>> none;
        rescanRealLocked(none);
        startNotes_.push_back("real cameras through V4L2, sysfs at " + deviceIo_->sysfsRoot());
    } else {
        startNotes_.push_back(std::string("real cameras are off (") + kV4l2Variable + "=0)");
    }
#endif
    cameras_.ensureLoaded();
    if (cameras_.devicesFileFailed()) return Outcome::fail(USB_ERROR_DEVICES_FILE);
    initialized_ = true;
    nextHandle_ = 0;
    nextChannel_ = 0;
    startThreadsLocked();
    return Outcome::ok();
}

void Sdk::startThreadsLocked() {
    keepSdkLoaded();  // a client's dlclose must not unmap the code these threads run
    dispatcher_ = EventDispatcher::start(
        mutex_, [this] { return eventTargetsLocked(); },
        [this](const EventTarget &target) { return stillRegisteredLocked(target); }, log_);
    Result<std::unique_ptr<HotplugWatcher>> watcher = HotplugWatcher::start(
        controlDirectoryPath(),
        [this](const HotplugRequest &request) { return applyHotplug(request); },
        [this] { return attachedCameras(); }, log_);
    if (watcher.ok()) {
        watcher_ = std::move(watcher).value();
    } else {
        const std::string &why = watcher.message();
        std::fprintf(stderr, "usbcamsdk: hot-plug requests are not watched: %s\n", why.c_str());
        log_.write(kLogWarning, "hot-plug requests are not watched: " + why);
    }
    if (realCameras_) {
        std::string description;
#ifdef _WIN32
        const std::string sysfsRoot;  // unused: DirectShow devices are watched
#else
        const std::string sysfsRoot = deviceIo_->sysfsRoot();
#endif
        monitor_ = RealCameraMonitor::start(
            sysfsRoot, [this] { rescanReal(); }, log_, description);
        startNotes_.push_back(description);
    }
}

Teardown Sdk::shutDownLocked() {
    Teardown teardown;
    initialized_ = false;
    for (auto &entry : logins_)
        if (entry.second.channel) teardown.channels.push_back(std::move(entry.second.channel));
    logins_.clear();
    if (dispatcher_) {
        teardown.eventThread = dispatcher_->requestStop();
        dispatcher_.reset();
    }
    teardown.watcher = std::move(watcher_);
    teardown.monitor = std::move(monitor_);
    return teardown;
}

Outcome Sdk::cleanup() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!initialized_) return Outcome::fail(USB_ERROR_NOT_INITIALIZED);
    Teardown teardown = shutDownLocked();
    lock.unlock();
    teardown.finish();
    return Outcome::ok();
}

void Sdk::reset(const std::vector<usbsim::CameraSpec> &cameras) {
    std::unique_lock<std::mutex> lock(mutex_);
    Teardown teardown = shutDownLocked();
    cameras_.replace(cameras);
    faults_.clear();
    recorder_.clear();
    deviceCountOverride_.reset();
    enumOverride_.reset();
    videoCapOverride_.reset();
    nextHandle_ = 0;
    nextChannel_ = 0;
    lock.unlock();
    teardown.finish();
    log_.close();
    setLastError(USB_ERROR_SUCCESS);
}

Outcome Sdk::setLogToFile(int level, const char *directory, int autoDelete) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return Outcome::fail(USB_ERROR_NOT_INITIALIZED);
    }
    if (directory == nullptr || *directory == '\0' || level < kLogError || level > kLogDebug)
        return Outcome::fail(USB_ERROR_INVALID_PARAMETER);
    const std::string path = callerPath(directory);
    if (path.empty()) return Outcome::fail(USB_ERROR_INVALID_PARAMETER);
    const unsigned int error = log_.open(level, path, autoDelete != 0);
    if (error != USB_ERROR_SUCCESS) return Outcome::fail(error);
    std::lock_guard<std::mutex> lock(mutex_);
    loggedCameras_.clear();  // the next count writes the notes and cameras into the new file
    return Outcome::ok();
}

HotplugReply Sdk::applyHotplug(const HotplugRequest &request) {
    HotplugReply reply;
    if (request.action == HotplugRequest::Action::Plug) {
        const std::string &serial = request.camera.serialNumber;
        reply.ok = plug(request.camera);
        reply.message = reply.ok ? "plugged camera " + serial
                                 : "a camera with serial number " + serial + " is attached already";
    } else {
        const std::string &serial = request.serialNumber;
        reply.ok = unplug(serial);
        reply.message = reply.ok ? "unplugged camera " + serial
                                 : "no camera with serial number " + serial + " is attached";
    }
    log_.write(reply.ok ? kLogInfo : kLogWarning, "hot-plug request: " + reply.message);
    return reply;
}

}  // namespace usbcam
