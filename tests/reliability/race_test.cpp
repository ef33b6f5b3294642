// Device events fired from a second thread at a high rate while the client runs its whole pass
// in a loop, initialising again and again with another event callback between the device list
// and the collection start. No event may reach a callback that is not the current one, arrive
// with another callback's user pointer, or run after the init that replaced its callback or
// the shut-down returned; a client that gave no event callback gets no call. Meant for
// ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "ClientFlow.h"
#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fcrel {
namespace {

using namespace FaceCollection;

// Bounded so that the ThreadSanitizer run stays well under a minute on two cores;
// FC_RACE_PASSES overrides it.
constexpr int kDefaultPasses = 60;

// Each pass initialises this many times more, each time with the other callback.
constexpr int kSwitchesPerPass = 10;

// Passes to run: FC_RACE_PASSES when set, else the default.
int racePasses() { return positiveSetting("FC_RACE_PASSES", kDefaultPasses); }

// What one client event callback saw. The client says when it may be called (allowed); the
// callback counts every call and every call it should not have had. Shared between the
// client's thread and the SDK's event thread, hence all atomic.
struct EventWitness {
    explicit EventWitness(char name) : name(name) {}
    const char name;
    std::atomic<bool> allowed{false};
    std::atomic<int> running{0};
    std::atomic<long> delivered{0};
    std::atomic<long> violations{0};
};

// The callback of one witness: it must only ever get its own witness as user pointer.
template <char Name>
int witnessCallback(EventType event, void *user) {
    auto *witness = static_cast<EventWitness *>(user);
    if (witness == nullptr || witness->name != Name) {
        // Another callback's user pointer: there is nothing to count it on.
        std::fprintf(stderr, "event callback %c called with a foreign user pointer\n", Name);
        std::abort();
    }
    witness->running.fetch_add(1);
    if (!witness->allowed.load() || (event != FC_EVENT_STATUS_ON && event != FC_EVENT_STATUS_OFF)) {
        witness->violations.fetch_add(1);
    }
    witness->delivered.fetch_add(1);
    witness->running.fetch_sub(1);
    return 0;
}

// The callback that belongs to a witness.
FCEventCallBack callbackOf(const EventWitness &witness) {
    return witness.name == 'A' ? &witnessCallback<'A'> : &witnessCallback<'B'>;
}

// Closes a witness after the export that took its callback away returned: a callback still
// running now, or starting later (it sees allowed false), is a violation.
void close(EventWitness &witness) {
    witness.allowed.store(false);
    if (witness.running.load() != 0) witness.violations.fetch_add(1);
}

// One camera, no pause after a snapshot. The client runs on the test thread.
class EventRaceTest : public fctest::ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();  // the 100 ms pause after each snapshot proves nothing here
    }
    fctest::FaultInjectingRuntime m_runtime;
    fctest::InstalledRuntime m_installed{m_runtime};
};

TEST_F(EventRaceTest, StormOfPlugEventsDuringClientPasses) {
    EventWitness first('A');
    EventWitness second('B');
    const usbsim::CameraSpec hotCamera = fctest::camera("SN-HOT");
    std::atomic<bool> clientDone{false};
    long raised = 0;
    long plugs = 0;

    // The storm: event 31 with both statuses, an event and a status the relay drops, and a
    // second camera plugged and pulled, all from this thread; the SDK delivers them on its own.
    std::thread storm([&] {
        for (unsigned int i = 0; !clientDone.load(); ++i) {
            switch (i % 6) {
                case 0:
                    if (usbsim::plug(hotCamera)) ++plugs;
                    break;
                case 3:
                    usbsim::unplug(hotCamera.serialNumber);
                    break;
                case 4:
                    usbsim::raiseEvent(30, 0);
                    break;
                case 5:
                    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 2);
                    break;
                default:
                    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, i % 2);
                    break;
            }
            ++raised;
            std::this_thread::yield();
        }
    });

    const int passes = racePasses();
    int wrongPasses = 0;
    std::string firstWrong;
    for (int pass = 0; pass < passes; ++pass) {
        EventWitness *current = &first;
        ClientFlow flow;
        flow.eventCallBack = callbackOf(first);
        flow.user = &first;
        flow.beforeStep = [&](FlowStep step) {
            if (step == FlowStep::Init) first.allowed.store(true);
            if (step != FlowStep::Start) return;
            // Between list and start: init again and again, switching between the two
            // callbacks; on odd passes the last init gives no event callback at all.
            for (int i = 0; i < kSwitchesPerPass; ++i) {
                EventWitness *next = current == &first ? &second : &first;
                const bool withCallback = i + 1 < kSwitchesPerPass || pass % 2 == 0;
                next->allowed.store(withCallback);
                struFaceCollectionMachineInfo info{};
                if (FCInitFaceCollection(info, nullptr, withCallback ? callbackOf(*next) : nullptr,
                                         next, nullptr) != 0) {
                    next->violations.fetch_add(1);
                }
                close(*current);
                current = next;
            }
        };
        const FlowOutcome outcome = flow.run();
        close(*current);
        // The hot camera comes and goes, so only the collected camera's steps are fixed.
        if (outcome.init != 0 || !outcome.listed || outcome.start != 0 || outcome.capture != 0 ||
            outcome.stop != 0 || outcome.uninit != 0) {
            if (wrongPasses++ == 0) firstWrong = outcome.describe();
        }
    }
    clientDone.store(true);
    storm.join();

    std::cout << "[ races    ] " << passes << " client passes with " << kSwitchesPerPass
              << " callback switches each, " << raised << " storm actions (" << plugs
              << " plugs), events delivered: " << first.delivered << " to the first callback, "
              << second.delivered << " to the second" << std::endl;
    RecordProperty("passes", passes);
    RecordProperty("storm_actions", static_cast<int>(raised));
    EXPECT_EQ(0, wrongPasses) << "first: " << firstWrong;
    EXPECT_EQ(0, first.violations.load());
    EXPECT_EQ(0, second.violations.load());
    EXPECT_GT(first.delivered.load() + second.delivered.load(), 0)
        << "the storm never reached a client: the test proved nothing";
}

}  // namespace
}  // namespace fcrel
