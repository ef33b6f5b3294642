// The event hub on its own: which registrations an event reaches and in what order, and that its
// callbacks run with the hub's lock released, so that they may use the hub again.
#include "sdk/event_hub.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/ThreadSync.h"
#include "base/sdk_log.h"

namespace {

using usbcam::EventHub;
using usbcam::EventTarget;

// What the callbacks saw, in the order they were called.
struct Delivery {
    std::string callback;
    int handle;
    unsigned int event;
    std::string user;
    bool operator==(const Delivery &other) const {
        return callback == other.callback && handle == other.handle && event == other.event &&
               user == other.user;
    }
};

std::ostream &operator<<(std::ostream &out, const Delivery &d) {
    return out << d.callback << "(" << d.handle << ", " << d.event << ", " << d.user << ")";
}

// The user pointer of a registration: its name, and what its callback does besides recording.
struct User {
    std::string name;
    std::mutex *mutex = nullptr;
    std::vector<Delivery> *seen = nullptr;
    std::function<void(int handle, unsigned int event)> also;
};

void record(const char *callback, int handle, unsigned int event, void *user) {
    auto *u = static_cast<User *>(user);
    {
        std::lock_guard<std::mutex> lock(*u->mutex);
        u->seen->push_back(Delivery{callback, handle, event, u->name});
    }
    if (u->also) u->also(handle, event);
}

int callbackA(int handle, unsigned int event, void *, unsigned int, void *user) {
    record("A", handle, event, user);
    return 0;
}

int callbackB(int handle, unsigned int event, void *, unsigned int, void *user) {
    record("B", handle, event, user);
    return 0;
}

class EventHubTest : public ::testing::Test {
  protected:
    void SetUp() override { hub_ = EventHub::start(log_); }
    void TearDown() override {
        if (abandoned_) return;  // its thread is stuck: stopping it would hang the test
        std::thread thread = hub_->requestStop();
        if (thread.joinable()) thread.join();
    }
    User user(const std::string &name) { return User{name, &mutex_, &seen_, {}}; }
    std::vector<Delivery> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    usbcam::SdkLog log_;  // closed: nothing is written
    std::shared_ptr<EventHub> hub_;
    bool abandoned_ = false;
    std::mutex mutex_;
    std::vector<Delivery> seen_;
};

TEST_F(EventHubTest, EventsGoInOrderToEachDistinctPairOnceWithItsLowestHandle) {
    User first = user("first");
    User second = user("second");
    // Registered out of handle order; handle 5 repeats the pair of handle 2, handle 4 replaces
    // its first registration, handle 6 removes its own.
    hub_->setCallback(7, callbackA, &second);
    hub_->setCallback(5, callbackA, &first);
    hub_->setCallback(2, callbackA, &first);
    hub_->setCallback(4, callbackA, &second);
    hub_->setCallback(4, callbackB, &first);
    hub_->setCallback(6, callbackB, &second);
    hub_->setCallback(6, nullptr, &second);
    hub_->post(31, 1);
    hub_->post(32, 0);
    hub_->waitUntilIdle();
    const std::vector<Delivery> expected{
        {"A", 2, 31, "first"}, {"B", 4, 31, "first"}, {"A", 7, 31, "second"},
        {"A", 2, 32, "first"}, {"B", 4, 32, "first"}, {"A", 7, 32, "second"},
    };
    EXPECT_EQ(expected, seen());

    // Once handle 2 ends, its pair is reported with the next handle that has it.
    const EventTarget removed = hub_->remove(2);
    EXPECT_TRUE(removed.callback == &callbackA);
    EXPECT_EQ(&first, removed.user);
    EXPECT_EQ(nullptr, hub_->remove(2).callback);
    hub_->post(33, 1);
    hub_->waitUntilIdle();
    const std::vector<Delivery> all = seen();
    const std::vector<Delivery> after(all.begin() + 6, all.end());
    EXPECT_EQ((std::vector<Delivery>{
                  {"B", 4, 33, "first"}, {"A", 5, 33, "first"}, {"A", 7, 33, "second"}}),
              after);
}

TEST_F(EventHubTest, APairRemovedWhileAnEventIsDeliveredGetsNoMoreOfIt) {
    User early = user("early");
    User late = user("late");
    User lateToo = user("late too");
    // The first callback of the event ends the logins behind the other two pairs.
    early.also = [this](int, unsigned int) {
        hub_->remove(3);
        hub_->setCallback(4, nullptr, nullptr);
    };
    hub_->setCallback(1, callbackA, &early);
    hub_->setCallback(3, callbackB, &late);
    hub_->setCallback(4, callbackA, &lateToo);
    hub_->post(31, 0);
    hub_->waitUntilIdle();
    EXPECT_EQ((std::vector<Delivery>{{"A", 1, 31, "early"}}), seen());
}

TEST_F(EventHubTest, ACallbackMayUseTheHubAndStopItFromTheEventThread) {
    fctest::Signal stopped;
    User caller = user("caller");
    caller.also = [&](int handle, unsigned int event) {
        if (event == 31) {
            // Each of these takes the hub's lock: a hub that held it around callbacks would
            // never get past the first.
            hub_->setCallback(handle + 1, callbackB, &caller);
            hub_->post(32, 0);
            return;
        }
        if (event != 32 || handle != 0) return;
        // On the event thread the waits return at once instead of waiting for this very call.
        const EventTarget removed = hub_->remove(handle);
        hub_->waitForDelivery(removed);
        hub_->waitUntilIdle();
        std::thread none = hub_->requestStop();
        EXPECT_FALSE(none.joinable()) << "the event thread cannot join itself";
        hub_->post(33, 0);  // dropped: the hub stopped
        stopped.set();
    };
    hub_->setCallback(0, callbackA, &caller);
    hub_->post(31, 1);
    abandoned_ = !stopped.wait();
    ASSERT_FALSE(abandoned_) << "a callback that used the hub did not return";
    hub_->waitUntilIdle();  // returns once stopped
    EXPECT_EQ((std::vector<Delivery>{{"A", 0, 31, "caller"}, {"A", 0, 32, "caller"}}), seen());
}

}  // namespace
