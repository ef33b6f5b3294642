// event_dispatcher.cpp - the event thread's loop.
#include "sdk/event_dispatcher.h"

#include "base/thread_census.h"
#include "base/thread_guard.h"

namespace usbcam {

// Runs client callbacks on one thread fed by a queue, with all state under a mutex the caller
// owns. post() adds an event and wakes deliver(), which asks targets_ whom to call and releases
// the lock around each callback. wake_ tells the thread of work or a stop; progress_ tells waiting
// callers that a callback or an event has finished.
EventDispatcher::EventDispatcher(std::mutex &sdkMutex, TargetSource targets,
                                 RegistrationCheck stillRegistered, SdkLog &log)
    : mutex_(sdkMutex),
      targets_(std::move(targets)),
      stillRegistered_(std::move(stillRegistered)),
      log_(log) {}

std::shared_ptr<EventDispatcher> EventDispatcher::start(std::mutex &sdkMutex, TargetSource targets,
                                                        RegistrationCheck stillRegistered,
                                                        SdkLog &log) {
    auto dispatcher = std::make_shared<EventDispatcher>(sdkMutex, std::move(targets),
                                                        std::move(stillRegistered), log);
    // The thread waits for the SDK lock, which the caller holds, before it reads any state.
    dispatcher->thread_ =
        std::thread([self = dispatcher, member = ThreadCensus::Member()] { self->run(); });
    // Kept apart from thread_, which requestStop() detaches or moves away; onEventThread() must
    // still recognise the thread after that.
    dispatcher->threadId_ = dispatcher->thread_.get_id();
    return dispatcher;
}

void EventDispatcher::post(unsigned int event, unsigned int status) {
    if (stop_) return;
    queue_.push_back(Event{event, status});
    wake_.notify_one();
}

std::thread EventDispatcher::requestStop() {
    stop_ = true;
    queue_.clear();
    wake_.notify_all();
    progress_.notify_all();
    // A thread cannot join itself, so a stop from inside a callback lets go of it here.
    if (onEventThread()) {
        thread_.detach();
        return {};
    }
    return std::move(thread_);
}

void EventDispatcher::waitUntilIdle(std::unique_lock<std::mutex> &lock) {
    // The event thread would wait here for its own callback to return.
    if (onEventThread()) return;
    // busy_ covers the event already taken off the queue, whose callbacks may still be running
    // when the queue is empty.
    progress_.wait(lock, [this] { return stop_ || (queue_.empty() && !busy_); });
}

void EventDispatcher::waitWhileDelivering(std::unique_lock<std::mutex> &lock,
                                          USB_EVENT_CALLBACK callback, void *user) {
    if (onEventThread()) return;
    progress_.wait(lock, [&] {
        return !delivering_ || delivering_->callback != callback || delivering_->user != user;
    });
}

void EventDispatcher::run() {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    const unsigned int fault = runGuarded(
        log_, "event thread", "stopped after an unexpected failure", [&] { deliver(lock); });
    // An exception can leave deliver() with the lock held or released; the state below is changed
    // with it held in both cases.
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

void EventDispatcher::deliver(std::unique_lock<std::mutex> &lock) {
    lock.lock();
    while (!stop_) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) break;
        const Event event = queue_.front();
        queue_.pop_front();
        busy_ = true;
        for (const EventTarget &target : targets_()) {
            if (stop_) break;
            // The list was made before the lock was released for earlier callbacks. If the
            // callback of A unregisters B, B is skipped here.
            if (!stillRegistered_(target)) continue;
            // Set before the lock is released, so waitWhileDelivering() can see which pair is
            // being called.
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
        busy_ = false;
        progress_.notify_all();
    }
}

}  // namespace usbcam
