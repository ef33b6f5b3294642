// event_hub.cpp - the registrations and the event thread's loop.
#include "sdk/event_hub.h"

#include "base/thread_census.h"
#include "base/thread_guard.h"

namespace usbcam {

namespace {
// Stores one callback registration per login handle and calls the distinct pairs from a single
// thread, under a mutex of its own. post() queues an event, deliver() takes it off, lists the
// targets and releases the lock around each callback. To end a registration and be sure its
// callback has returned, call remove() first and pass its result to waitForDelivery(). Callback
// and user together identify a target; the handle does not count.
bool samePair(const EventTarget &a, const EventTarget &b) {
    return a.callback == b.callback && a.user == b.user;
}
}  // namespace

EventHub::EventHub(SdkLog &log) : log_(log) {}

std::shared_ptr<EventHub> EventHub::start(SdkLog &log) {
    auto hub = std::make_shared<EventHub>(log);
    // The thread waits for the hub's lock before it reads any state, so threadId_ is set first.
    std::lock_guard<std::mutex> lock(hub->mutex_);
    hub->thread_ = std::thread([self = hub, member = ThreadCensus::Member()] { self->run(); });
    hub->threadId_ = hub->thread_.get_id();
    return hub;
}

void EventHub::setCallback(int handle, USB_EVENT_CALLBACK callback, void *user) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (callback == nullptr)
        registrations_.erase(handle);
    else
        registrations_[handle] = EventTarget{handle, callback, user};
}

EventTarget EventHub::remove(int handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = registrations_.find(handle);
    if (found == registrations_.end()) return EventTarget{handle, nullptr, nullptr};
    const EventTarget removed = found->second;
    registrations_.erase(found);
    return removed;
}

void EventHub::post(unsigned int event, unsigned int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    queue_.push_back(Event{event, status});
    wake_.notify_one();
}

std::thread EventHub::requestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // An event already off the queue is not recalled: deliver() sees stop_ after the current
    // callback and skips the remaining targets.
    queue_.clear();
    wake_.notify_all();
    progress_.notify_all();
    if (onEventThread()) {
        thread_.detach();
        return {};
    }
    // Moves the only thread object out, so the caller has to join or detach it.
    return std::move(thread_);
}

void EventHub::waitUntilIdle() {
    if (onEventThread()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough, since the last event leaves it before its callbacks run.
    progress_.wait(lock, [this] { return stop_ || (queue_.empty() && !busy_); });
}

void EventHub::waitForDelivery(const EventTarget &ended) {
    // A null callback is what remove() returns for a handle without a registration, so there is no
    // call to wait for.
    if (ended.callback == nullptr || onEventThread()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Another login keeps the pair in use, so its calls may go on and there is no end to wait for.
    if (registeredLocked(ended)) return;
    progress_.wait(lock, [&] { return !delivering_ || !samePair(*delivering_, ended); });
}

std::vector<EventTarget> EventHub::targetsLocked() const {
    std::vector<EventTarget> targets;
    // The map runs in ascending handle order, so the first entry of a pair wins. If handles 2 and
    // 5 share a pair and 3 has another, the result holds 2 and 3.
    for (const auto &entry : registrations_) {
        bool seen = false;
        for (const EventTarget &target : targets) seen = seen || samePair(target, entry.second);
        if (!seen) targets.push_back(entry.second);
    }
    return targets;
}

bool EventHub::registeredLocked(const EventTarget &target) const {
    for (const auto &entry : registrations_)
        if (samePair(entry.second, target)) return true;
    return false;
}

void EventHub::run() {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    const unsigned int fault = runGuarded(
        log_, "event thread", "stopped after an unexpected failure", [&] { deliver(lock); });
    // After a normal end the lock is still held; after an exception it may not be, and the
    // waiters' state must change under it.
    if (!lock.owns_lock()) lock.lock();
    if (fault != 0) {
        // Ended as requestStop() ends it, so that nobody waits for an event that never comes.
        stop_ = true;
        queue_.clear();
        delivering_.reset();
    }
    busy_ = false;
    progress_.notify_all();
}

void EventHub::deliver(std::unique_lock<std::mutex> &lock) {
    lock.lock();
    while (!stop_) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        const Event event = queue_.front();
        queue_.pop_front();
        busy_ = true;
        for (const EventTarget &target : targetsLocked()) {
            if (stop_) break;
            // Checked for each target, because registrations can change while the lock is released
            // for a callback.
            if (!registeredLocked(target)) continue;
            delivering_ = target;
            lock.unlock();
            // A client's callback that throws loses this delivery only.
            runGuarded(log_, "event thread", "an event callback threw", [&] {
                target.callback(target.handle, event.code, nullptr, event.status, target.user);
            });
            lock.lock();
            delivering_.reset();
            progress_.notify_all();
        }
        // Cleared only after the last target, so waitUntilIdle() does not return between two
        // callbacks of one event.
        busy_ = false;
        progress_.notify_all();
    }
}

}  // namespace usbcam
