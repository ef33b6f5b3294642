// sdk_lifecycle.cpp - starting and ending the SDK, its log, and the reset of the simulator.
#include <cstdio>

#include "hotplug/control_dir.h"
#include "platform/process.h"
#include "platform/stay_loaded.h"
#include "sdk/sdk.h"

namespace usbcam {

// Starts and ends the SDK, opens its log and carries out hot-plug requests. Init loads the
// cameras, then starts the event hub, the hot-plug watcher and, when real cameras are on, their
// monitor. Cleanup and reset both move these out of the object under mutex_ and finish them after
// releasing it, because the watcher's callbacks take the same mutex. Repeated inits are not
// counted: one cleanup ends them all.
Result<long> Sdk::init() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) return kSucceeded;
    cameras_.start();
    cameras_.registry().ensureLoaded();
    if (cameras_.registry().devicesFileFailed()) return Status::failure(USB_ERROR_DEVICES_FILE);
    initialized_ = true;
    logins_.restartNumbering();
    startThreadsLocked();
    return kSucceeded;
}

// The caller holds mutex_. A watcher that cannot start is reported but does not make init fail.
void Sdk::startThreadsLocked() {
    keepSdkLoaded();  // a client's dlclose must not unmap the code these threads run
    events_ = EventHub::start(log_);
    // Both callbacks lock mutex_, which is held here, so they must not be called on this thread
    // before init returns.
    Result<std::unique_ptr<HotplugWatcher>> watcher = HotplugWatcher::start(
        controlDirectoryPath(),
        [this](const HotplugRequest &request) { return applyHotplug(request); },
        [this] { return attachedCameras(); }, log_);
    if (watcher.ok()) {
        watcher_ = std::move(watcher).value();
    } else {
        const std::string &why = watcher.message();
        // At a first init the log is still closed, since opening it needs an initialized SDK, so
        // stderr is where this shows.
        std::fprintf(stderr, "usbcamsdk: hot-plug requests are not watched: %s\n", why.c_str());
        log_.write(kLogWarning, "hot-plug requests are not watched: " + why);
    }
    if (cameras_.realOn()) {
        std::string description;
        monitor_ = RealCameraMonitor::start(
            cameras_.monitorRoot(), [this] { rescanReal(); }, log_, description);
        cameras_.addNote(description);
    }
}

// The caller holds mutex_ and must call finish() on the result after releasing it. Also works when
// nothing was started, as reset relies on.
Teardown Sdk::shutDownLocked() {
    Teardown teardown;
    initialized_ = false;
    teardown.channels = logins_.closeAll();
    if (events_) {
        teardown.eventThread = events_->requestStop();
        events_.reset();
    }
    teardown.watcher = std::move(watcher_);
    teardown.monitor = std::move(monitor_);
    return teardown;
}

Result<long> Sdk::cleanup() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    Teardown teardown = shutDownLocked();
    lock.unlock();
    teardown.finish();
    return kSucceeded;
}

// Needs no prior init. The cameras are replaced under the same lock as the shutdown, so no other
// call sees the old set in between.
void Sdk::reset(const std::vector<usbsim::CameraSpec> &cameras) {
    std::unique_lock<std::mutex> lock(mutex_);
    Teardown teardown = shutDownLocked();
    cameras_.replaceVirtual(cameras);
    logins_.restartNumbering();
    lock.unlock();
    teardown.finish();
    // Closed only after the teardown, so that what is still ending can write its last lines.
    log_.close();
    setLastError(USB_ERROR_SUCCESS);
}

// Holds mutex_ for the state check and the final update, but not during the file system work
// between them.
Result<long> Sdk::setLogToFile(int level, const char *directory, int autoDelete) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    }
    if (directory == nullptr || *directory == '\0' || level < kLogError || level > kLogDebug)
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    const std::string path = callerPath(directory);
    if (path.empty()) return Status::failure(USB_ERROR_INVALID_PARAMETER);
    const unsigned int error = log_.open(level, path, autoDelete != 0);
    if (error != USB_ERROR_SUCCESS) return Status::failure(error);
    std::lock_guard<std::mutex> lock(mutex_);
    cameras_.forgetLogged();  // the next count writes the notes and cameras into the new file
    return kSucceeded;
}

// Must be called without mutex_, since plug and unplug lock it themselves.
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
