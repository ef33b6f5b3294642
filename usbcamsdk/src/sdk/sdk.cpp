// sdk.cpp - the SDK instance and the helpers its operations share.
#include "sdk/sdk.h"

#include <atomic>

#include "platform/stay_loaded.h"
#ifdef _WIN32
#include "sources/dshow/dshow_source.h"
#else
#include "sources/v4l2/v4l2_source.h"
#endif
#include "sources/virtual/virtual_source.h"

namespace usbcam {

namespace {
std::atomic<unsigned int> gLastError{USB_ERROR_SUCCESS};
}

unsigned int lastError() { return gLastError.load(); }

void setLastError(unsigned int code) { gLastError.store(code); }

void Teardown::finish() {
    for (const auto &channel : channels) channel->stop();
    channels.clear();
    monitor.reset();
    watcher.reset();
    if (eventThread.joinable()) eventThread.join();
    // No SDK thread can call a client's callback any more.
    releaseCallbackLibraries();
}

Sdk &Sdk::instance() {
    // Never destroyed: SDK threads may still run while static objects are destroyed.
    static Sdk *const sdk = new Sdk();
    return *sdk;
}

Login *Sdk::checkedLogin(int handle, Outcome &failure, bool allowUnplugged) {
    if (!initialized_) {
        failure = Outcome::fail(USB_ERROR_NOT_INITIALIZED);
        return nullptr;
    }
    auto found = logins_.find(handle);
    if (handle < 0 || found == logins_.end()) {
        failure = Outcome::fail(USB_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!allowUnplugged && cameraOf(found->second) == nullptr) {
        failure = Outcome::fail(USB_ERROR_DEVICE_UNPLUGGED);
        return nullptr;
    }
    return &found->second;
}

const AttachedCamera *Sdk::cameraOf(const Login &login) const {
    return cameras_.findExact(login.vid, login.pid, login.serialNumber);
}

std::unique_ptr<CameraSource> Sdk::makeSourceLocked(const AttachedCamera &camera) {
#ifdef _WIN32
    if (camera.real)
        return std::make_unique<dshow::DshowSource>(scanner_->system(), camera.devicePath);
#else
    if (camera.real) return std::make_unique<V4l2Source>(deviceIo_, camera.devicePath);
#endif
    return std::make_unique<VirtualSource>(camera.description);
}

void Sdk::rescanRealLocked(std::vector<std::shared_ptr<PreviewChannel>> &stopped) {
    if (!realCameras_ || !scanner_) return;
    std::set<std::string> virtualSerials;
    for (const AttachedCamera &camera : cameras_.attached())
        if (!camera.real) virtualSerials.insert(camera.description.serialNumber);
    std::vector<AttachedCamera> real;
    std::set<std::string> present;
    for (const ScannedCamera &scanned : scanner_->scan(virtualSerials)) {
        present.insert(scanned.key);
        if (failedKeys_.count(scanned.key) != 0) continue;
        AttachedCamera camera;
        camera.description = scanned.identity;
        camera.real = true;
        camera.devicePath = scanned.devicePath;
        camera.key = scanned.key;
        real.push_back(std::move(camera));
    }
    for (auto it = failedKeys_.begin(); it != failedKeys_.end();)
        it = present.count(*it) != 0 ? std::next(it) : failedKeys_.erase(it);
    const RealCameraChanges changes = cameras_.replaceReal(real);
    for (const AttachedCamera &camera : changes.removed) {
        retireChannelsLocked(camera, nullptr, stopped);
        log_.write(kLogInfo, "real camera " + camera.description.serialNumber + " at " +
                                 camera.devicePath + " was pulled out");
        postEventLocked(USB_EVENT_DEVICE_PLUG, 0);
    }
    for (const AttachedCamera &camera : changes.added) {
        log_.write(kLogInfo, "real camera " + camera.description.serialNumber + " at " +
                                 camera.devicePath + " was plugged in");
        if (initialized_) postEventLocked(USB_EVENT_DEVICE_PLUG, 1);
    }
}

void Sdk::rescanReal() {
    std::vector<std::shared_ptr<PreviewChannel>> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return;
        rescanRealLocked(stopped);
        logCamerasLocked();
    }
    for (const auto &channel : stopped) channel->stop();
}

void Sdk::logCamerasLocked() {
    std::string text;
    for (const AttachedCamera &camera : cameras_.attached()) {
        if (!text.empty()) text += "; ";
        text += camera.description.serialNumber + " (" + camera.description.manufacturer + " " +
                camera.description.deviceName +
                "): " + (camera.real ? "real, " + camera.devicePath : std::string("virtual"));
    }
    if (text.empty()) text = "none";
    if (text == loggedCameras_ || log_.path().empty()) return;
    if (loggedCameras_.empty())
        for (const std::string &note : startNotes_) log_.write(kLogInfo, note);
    loggedCameras_ = text;
    log_.write(kLogInfo, "attached cameras: " + text);
}

void Sdk::streamEnded(int handle, const PreviewChannel *channel, unsigned int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = logins_.find(handle);
    if (found == logins_.end()) return;
    const AttachedCamera *camera = cameraOf(found->second);
    if (camera == nullptr || !camera->real || error != USB_ERROR_DEVICE_UNPLUGGED) return;
    const AttachedCamera gone = *camera;
    // Until the kernel shows it again (a new USB device number), the camera is away.
    failedKeys_.insert(gone.key);
    cameras_.detachReal(gone.key);
    for (auto &entry : logins_) {
        Login &login = entry.second;
        if (login.channel && login.channel.get() != channel && login.vid == gone.description.vid &&
            login.pid == gone.description.pid &&
            login.serialNumber == gone.description.serialNumber)
            login.channel->requestStop();
    }
    log_.write(kLogWarning, "real camera " + gone.description.serialNumber + " at " +
                                gone.devicePath + " failed while streaming; taken as pulled out");
    postEventLocked(USB_EVENT_DEVICE_PLUG, 0);
}

void Sdk::retireChannelsLocked(const AttachedCamera &camera, const PreviewChannel *skip,
                               std::vector<std::shared_ptr<PreviewChannel>> &stopped) {
    for (auto &entry : logins_) {
        Login &login = entry.second;
        if (login.vid != camera.description.vid || login.pid != camera.description.pid ||
            login.serialNumber != camera.description.serialNumber)
            continue;
        if (login.channel && login.channel.get() != skip) {
            stopped.push_back(std::move(login.channel));
            login.channel.reset();
            login.channelNumber = -1;
        }
    }
}

std::vector<EventTarget> Sdk::eventTargetsLocked() const {
    std::vector<EventTarget> targets;
    for (const auto &entry : logins_) {
        const Login &login = entry.second;
        if (login.callback == nullptr) continue;
        bool seen = false;
        for (const EventTarget &target : targets)
            seen = seen || (target.callback == login.callback && target.user == login.user);
        if (!seen) targets.push_back(EventTarget{login.handle, login.callback, login.user});
    }
    return targets;
}

bool Sdk::stillRegisteredLocked(const EventTarget &target) const {
    for (const auto &entry : logins_)
        if (entry.second.callback == target.callback && entry.second.user == target.user)
            return true;
    return false;
}

void Sdk::postEventLocked(unsigned int event, unsigned int status) {
    if (dispatcher_) dispatcher_->post(event, status);
}

void Sdk::waitForDeliveryLocked(std::unique_lock<std::mutex> &lock, USB_EVENT_CALLBACK callback,
                                void *user) {
    if (callback == nullptr || !dispatcher_) return;
    if (stillRegisteredLocked(EventTarget{-1, callback, user})) return;
    const std::shared_ptr<EventDispatcher> dispatcher = dispatcher_;
    dispatcher->waitWhileDelivering(lock, callback, user);
}

}  // namespace usbcam
