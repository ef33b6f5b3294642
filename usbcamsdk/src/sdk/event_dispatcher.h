// event_dispatcher.h - the SDK's event thread.
#ifndef USBCAMSDK_EVENT_DISPATCHER_H
#define USBCAMSDK_EVENT_DISPATCHER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/sdk_log.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

// A registered (callback, user) pair and the login handle it is reported with.
struct EventTarget {
    int handle = -1;
    USB_EVENT_CALLBACK callback = nullptr;
    void *user = nullptr;
};

// Delivers raised events on a thread of its own. State is guarded by the SDK's lock, which
// the owner passes in; every method marked "lock held" must be called with it held. Callbacks
// run with the lock released, so they may call the SDK.
//
// A dispatcher runs once: start() makes it with its thread, requestStop() ends it. The thread
// keeps the dispatcher alive, so stopping from inside a callback (on the event thread) is
// safe: the thread then ends by itself as soon as the callback returns.
class EventDispatcher : public std::enable_shared_from_this<EventDispatcher> {
  public:
    // Distinct registered pairs on live logins, in handle order (lock held).
    using TargetSource = std::function<std::vector<EventTarget>()>;
    // Whether a pair is still registered on a live login (lock held).
    using RegistrationCheck = std::function<bool(const EventTarget &)>;

    // Failures on the event thread are written to log: a callback that throws loses that one
    // delivery; anything else that throws ends the thread as requestStop() would.
    static std::shared_ptr<EventDispatcher> start(std::mutex &sdkMutex, TargetSource targets,
                                                  RegistrationCheck stillRegistered, SdkLog &log);

    // Queues an event for delivery (lock held).
    void post(unsigned int event, unsigned int status);

    // Asks the thread to end, dropping undelivered events (lock held). Returns the thread for
    // the caller to join once the lock is released; on the event thread itself the thread is
    // detached instead and an empty thread returned.
    std::thread requestStop();

    // Blocks until every posted event was delivered, or the dispatcher stopped (lock held via
    // lock). Returns at once on the event thread.
    void waitUntilIdle(std::unique_lock<std::mutex> &lock);

    // Blocks while the pair is being called (lock held via lock). Returns at once on the event
    // thread.
    void waitWhileDelivering(std::unique_lock<std::mutex> &lock, USB_EVENT_CALLBACK callback,
                             void *user);

    bool onEventThread() const { return std::this_thread::get_id() == threadId_; }

    EventDispatcher(std::mutex &sdkMutex, TargetSource targets, RegistrationCheck stillRegistered,
                    SdkLog &log);

  private:
    struct Event {
        unsigned int code;
        unsigned int status;
    };

    void run();
    // The loop of run(), lock held via lock except while a callback runs.
    void deliver(std::unique_lock<std::mutex> &lock);

    std::mutex &mutex_;
    TargetSource targets_;
    RegistrationCheck stillRegistered_;
    SdkLog &log_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<Event> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::optional<EventTarget> delivering_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace usbcam

#endif
