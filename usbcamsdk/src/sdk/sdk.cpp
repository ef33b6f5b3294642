// sdk.cpp - the SDK instance and the helpers its operations share.
#include "sdk/sdk.h"

#include <atomic>

#include "platform/stay_loaded.h"

namespace usbcam {

namespace {
// Shared by all threads: a later failure on one thread replaces the code another has yet to read.
std::atomic<unsigned int> gLastError{USB_ERROR_SUCCESS};
}

unsigned int lastError() { return gLastError.load(); }

void setLastError(unsigned int code) { gLastError.store(code); }

// Must run without the SDK's lock, since a channel thread being joined may be waiting for it in
// streamEnded(). The callback libraries are released last, because until the event thread is
// joined it may still be inside a client's callback.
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

// The returned pointer leads into the login table, so it holds only while the lock does; after
// unlocking, look the handle up again.
Result<Login *> Sdk::checkedLogin(int handle, bool allowUnplugged) {
    if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    Login *login = logins_.find(handle);
    if (login == nullptr) return Status::failure(USB_ERROR_INVALID_HANDLE);
    if (!allowUnplugged && cameraOf(*login) == nullptr)
        return Status::failure(USB_ERROR_DEVICE_UNPLUGGED);
    return login;
}

const AttachedCamera *Sdk::cameraOf(const Login &login) const {
    return cameras_.registry().findExact(login.vid, login.pid, login.serialNumber);
}

void Sdk::rescanRealLocked(std::vector<std::shared_ptr<PreviewChannel>> &stopped) {
    const RealCameraChanges changes = cameras_.rescan();
    // Departures are posted before arrivals, so a client sees status 0 for the cameras that went
    // before status 1 for those that came.
    for (const AttachedCamera &camera : changes.removed) {
        logins_.retireChannels(camera.description, nullptr, stopped);
        postEventLocked(USB_EVENT_DEVICE_PLUG, 0);
    }
    for (std::size_t i = 0; i < changes.added.size(); ++i)
        if (initialized_) postEventLocked(USB_EVENT_DEVICE_PLUG, 1);
}

void Sdk::rescanReal() {
    std::vector<std::shared_ptr<PreviewChannel>> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_) return;
        rescanRealLocked(stopped);
        cameras_.logIfChanged();
    }
    // Joined only now: a channel whose stream is just ending needs mutex_ in streamEnded(), and
    // would never finish if it were still held.
    for (const auto &channel : stopped) channel->stop();
}

void Sdk::streamEnded(int handle, const PreviewChannel *channel, unsigned int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Login *login = logins_.find(handle);
    if (login == nullptr) return;
    const AttachedCamera *camera = cameraOf(*login);
    // Other errors, such as USB_ERROR_INTERNAL from a failed presenter, end the channel but leave
    // the camera attached.
    if (camera == nullptr || !camera->real || error != USB_ERROR_DEVICE_UNPLUGGED) return;
    // A copy, so that the description and path stay usable after streamFailed() changes the camera
    // set.
    const AttachedCamera gone = *camera;
    // Until the kernel shows it again (a new USB device number), the camera is away.
    cameras_.streamFailed(gone);
    // Only asked to stop, not joined: this runs on a channel thread with the lock held. The
    // reporting channel is skipped, as its stream has already ended.
    logins_.requestStopChannels(gone.description, channel);
    log_.write(kLogWarning, "real camera " + gone.description.serialNumber + " at " +
                                gone.devicePath + " failed while streaming; taken as pulled out");
    postEventLocked(USB_EVENT_DEVICE_PLUG, 0);
}

void Sdk::postEventLocked(unsigned int event, unsigned int status) {
    if (events_) events_->post(event, status);
}

}  // namespace usbcam
