// sdk.cpp - the SDK instance and the helpers its operations share.
#include "sdk/sdk.h"

#include <atomic>

#include "base/stay_loaded.h"

namespace usbcam {

namespace {
std::atomic<unsigned int> gLastError{USB_ERROR_SUCCESS};
}

unsigned int lastError() { return gLastError.load(); }

void setLastError(unsigned int code) { gLastError.store(code); }

void Teardown::finish() {
    channels.clear();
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
    if (found->second.unplugged && !allowUnplugged) {
        failure = Outcome::fail(USB_ERROR_DEVICE_UNPLUGGED);
        return nullptr;
    }
    return &found->second;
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
