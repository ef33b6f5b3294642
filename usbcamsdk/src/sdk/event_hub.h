// event_hub.h - the SDK's event thread and the event callbacks it calls.
#ifndef USBCAMSDK_EVENT_HUB_H
#define USBCAMSDK_EVENT_HUB_H

#include <condition_variable>
#include <deque>
#include <map>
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

// Owns the event callbacks registered on the live logins and delivers raised events to them on a
// thread of its own: each event, in the order raised, to each distinct (callback, user) pair
// once, reported with the lowest handle that registered it, in handle order. A pair whose
// registrations all went away while an event was being delivered is not called any more.
//
// Threads and locks: every method may be called from any thread. The hub has a lock of its own,
// taken last: the SDK may hold its lock while it calls the hub, and the hub never calls the SDK
// (it takes no callback from it). Callbacks run on the event thread with the hub's lock
// released, so they may call the SDK and the hub again.
//
// A hub runs once: start() makes it with its thread, requestStop() ends it. The thread keeps the
// hub alive, so stopping from inside a callback (on the event thread) is safe: the thread then
// ends by itself as soon as the callback returns.
class EventHub : public std::enable_shared_from_this<EventHub> {
  public:
    // Failures on the event thread are written to log: a callback that throws loses that one
    // delivery; anything else that throws ends the thread as requestStop() would.
    static std::shared_ptr<EventHub> start(SdkLog &log);

    // Registers callback and user for the login handle, in place of what it had; a null
    // callback removes the handle's registration.
    void setCallback(int handle, USB_EVENT_CALLBACK callback, void *user);

    // Removes the registration of handle (its login ended) and returns it; callback is null when
    // the handle had none.
    EventTarget remove(int handle);

    // Queues an event for delivery; nothing once stopped.
    void post(unsigned int event, unsigned int status);

    // Asks the thread to end, dropping undelivered events. Returns the thread for the caller to
    // join (without a lock the thread's callbacks may need); on the event thread itself the
    // thread is detached instead and an empty thread returned.
    std::thread requestStop();

    // Blocks until every posted event was delivered, or the hub stopped. Returns at once on the
    // event thread.
    void waitUntilIdle();

    // Blocks while ended (a registration that was removed) is being called, unless another login
    // registers the same pair. Returns at once on the event thread.
    void waitForDelivery(const EventTarget &ended);

    bool onEventThread() const { return std::this_thread::get_id() == threadId_; }

    explicit EventHub(SdkLog &log);

  private:
    struct Event {
        unsigned int code;
        unsigned int status;
    };

    void run();
    // The loop of run(), lock held via lock except while a callback runs.
    void deliver(std::unique_lock<std::mutex> &lock);
    // Lock held: the distinct registered pairs, in handle order.
    std::vector<EventTarget> targetsLocked() const;
    // Lock held: whether a live login registers the pair of target.
    bool registeredLocked(const EventTarget &target) const;

    SdkLog &log_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::map<int, EventTarget> registrations_;  // by login handle
    std::deque<Event> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::optional<EventTarget> delivering_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace usbcam

#endif
