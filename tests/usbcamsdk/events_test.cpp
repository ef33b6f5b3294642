// Plug and unplug events, their delivery rules, and logins on pulled cameras.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sdk_fixture.h"
#include "support/ThreadSync.h"

namespace sdktest {
namespace {

// Exercises event delivery from the simulated bus to client callbacks, and what becomes of a login
// whose camera is pulled. Tests register a callback with a user pointer on a login, plug, unplug
// or raise an event, and wait for delivery before reading what was recorded. Callbacks run on a
// thread of the SDK, so receivers shared with the test use atomics, signals or an EventLog. The
// slow, reentrant and throwing callbacks each put that thread in a state the SDK has to survive:
// busy during a logout, calling back into the SDK, or leaving by an exception.
class EventsTest : public LoggedInSdkTest {
  protected:
    std::vector<std::string> enumeratedSerials() {
        USB_DEVICE_COUNT_COND condition{1, 1};
        const int count = USB_GetDeviceCountEx(&condition);
        // At least one element is allocated, so data() points at real storage even when the count
        // is 0 or -1.
        std::vector<USB_DEVICE_INFO> devices(count > 0 ? count : 1);
        EXPECT_NE(USB_EnumDevices(count, devices.data()), 0);
        std::vector<std::string> serials;
        for (int i = 0; i < count; ++i) serials.emplace_back(devices[i].szSerialNumber);
        return serials;
    }
};

TEST_F(EventsTest, PlugAndUnplugArriveOnTheSdkThreadAndTheEnumerationFollows) {
    EventLog log;
    ASSERT_NE(registerCallback(handle_, eventCallback, &log), 0);

    ASSERT_TRUE(usbsim::plug(camera("NEW-1")));
    // A refused plug or unplug must raise no event either: the log is later required to hold
    // exactly two, one for each call that succeeded.
    EXPECT_FALSE(usbsim::plug(camera("NEW-1"))) << "the serial is attached already";
    usbsim::waitForEvents();
    EXPECT_EQ(enumeratedSerials(), (std::vector<std::string>{"VCAM0001", "NEW-1"}));

    ASSERT_TRUE(usbsim::unplug("NEW-1"));
    EXPECT_FALSE(usbsim::unplug("NEW-1"));
    usbsim::waitForEvents();
    EXPECT_EQ(enumeratedSerials(), (std::vector<std::string>{"VCAM0001"}));

    const auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    for (const Event &event : events) {
        EXPECT_EQ(event.handle, handle_);
        EXPECT_EQ(event.event, static_cast<unsigned>(USB_EVENT_DEVICE_PLUG));
        EXPECT_EQ(event.detail, nullptr);
        EXPECT_NE(event.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(events[0].status, 1u);
    EXPECT_EQ(events[1].status, 0u);
    // Both deliveries come from one thread, so callbacks for successive events do not overlap.
    EXPECT_EQ(events[0].thread, events[1].thread);
}

TEST_F(EventsTest, EachDistinctRegistrationGetsAnEventOnce) {
    // Registrations are told apart by callback and user pointer together. The first two logins
    // share one pair, the third has its own, and the fourth registers nothing.
    EventLog shared, own;
    const int second = loginDefault();
    const int third = loginDefault();
    const int silent = loginDefault();
    ASSERT_GE(silent, 0);
    ASSERT_NE(registerCallback(handle_, eventCallback, &shared), 0);
    ASSERT_NE(registerCallback(second, eventCallback, &shared), 0);
    ASSERT_NE(registerCallback(third, eventCallback, &own), 0);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    usbsim::waitForEvents();
    // Two logins carry this pair, yet it is called once for the event, not once per login.
    EXPECT_EQ(shared.events().size(), 1u);
    ASSERT_EQ(own.events().size(), 1u);
    EXPECT_EQ(own.events()[0].handle, third);

    // A null callback removes the registration.
    ASSERT_NE(registerCallback(third, nullptr, nullptr), 0);
    // This ends one of the two logins behind the shared pair. The next event must still reach the
    // pair, now reported with the handle of the second login.
    ASSERT_NE(USB_Logout(handle_), 0);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 0);
    usbsim::waitForEvents();
    ASSERT_EQ(shared.events().size(), 2u) << "the second login still carries the pair";
    EXPECT_EQ(shared.events()[1].handle, second);
    EXPECT_EQ(own.events().size(), 1u);
}

// Blocks inside its first callback until released, to catch a Logout that returns while a
// callback for its registration still runs.
struct SlowReceiver {
    fctest::Signal entered;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
};

// Signals that it is running, stays busy for 300 ms and sets finished as its last act. A logout
// that does not wait would therefore return while finished is still false.
int slowCallback(int, unsigned int, void *, unsigned int, void *user) {
    auto *receiver = static_cast<SlowReceiver *>(user);
    ++receiver->calls;
    receiver->entered.set();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    receiver->finished = true;
    return 1;
}

TEST_F(EventsTest, LogoutWaitsForARunningCallbackAndNoneFollowsIt) {
    SlowReceiver receiver;
    ASSERT_NE(registerCallback(handle_, slowCallback, &receiver), 0);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    // Queued behind the first event, whose callback is still busy when the logout starts, so this
    // one is pending at that moment.
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 0);
    ASSERT_TRUE(receiver.entered.wait()) << "the first event never reached its callback";
    ASSERT_NE(USB_Logout(handle_), 0);
    EXPECT_TRUE(receiver.finished);
    // Draining the queue before counting gives a wrongly delivered second event the chance to show
    // up.
    usbsim::waitForEvents();
    EXPECT_EQ(receiver.calls, 1) << "the queued second event must not reach a logged-out pair";
}

// Calls back into the SDK from the event thread.
struct ReentrantReceiver {
    // -2 means the callback has not run, since USB_GetDeviceCountEx itself answers -1 on failure.
    std::atomic<int> countSeen{-2};
    std::atomic<int> cleanupResult{-1};
    // A plain bool is enough because the test changes it only after waitForEvents, when no
    // callback is running, and before it raises the next event.
    bool cleanUp = false;
    EventLog log;
};

int reentrantCallback(int handle, unsigned int event, void *detail, unsigned int status,
                      void *user) {
    auto *receiver = static_cast<ReentrantReceiver *>(user);
    USB_DEVICE_COUNT_COND condition{1, 1};
    receiver->countSeen = USB_GetDeviceCountEx(&condition);
    if (receiver->cleanUp) receiver->cleanupResult = USB_Cleanup();
    // Recording comes last, so once the test sees the event in the log, the count and the cleanup
    // result are already stored.
    eventCallback(handle, event, detail, status, &receiver->log);
    return 1;
}

TEST_F(EventsTest, ACallbackMayCallTheSdkAndEvenCleanUp) {
    ReentrantReceiver receiver;
    ASSERT_NE(registerCallback(handle_, reentrantCallback, &receiver), 0);
    // With a preview running, the cleanup from inside the callback has a channel to stop as well,
    // and the thread count below must still fall to zero.
    ASSERT_GE(startPreview(handle_), 0);
    usbsim::plug(camera("SECOND"));
    usbsim::waitForEvents();
    EXPECT_EQ(receiver.countSeen, 2);

    receiver.cleanUp = true;
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    // The total is two: one event from plugging in SECOND and one raised here.
    ASSERT_TRUE(receiver.log.waitFor(2));
    EXPECT_EQ(receiver.cleanupResult, 1);
    usbsim::waitForEvents();
    // The event thread ends by itself once the callback has returned.
    for (int i = 0; i < 500 && usbsim::runningThreads() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(usbsim::runningThreads(), 0);
    // Raised after the cleanup, this event must reach nobody, so the log stays at two entries.
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    EXPECT_EQ(receiver.log.events().size(), 2u);
    EXPECT_EQ(USB_Logout(handle_), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_NOT_INITIALIZED);
    EXPECT_NE(USB_Init(), 0) << "the SDK starts again after a cleanup from a callback";
}

// A callback that throws loses that delivery only: the failure is in the SDK log, the next
// event is delivered, and the host goes on.
int throwingCallback(int handle, unsigned int event, void *detail, unsigned int status,
                     void *user) {
    // Recording before the throw makes the failed delivery count too, so the test can expect two
    // events. Only status 1 throws; the event with status 0 takes the normal path.
    eventCallback(handle, event, detail, status, user);
    if (status == 1) throw std::runtime_error("the client's callback broke");
    return 1;
}

TEST_F(EventsTest, ACallbackThatThrowsIsLoggedAndTheNextEventArrives) {
    TempDir dir;
    ASSERT_NE(USB_SetLogToFile(3, dir.path().c_str(), 0), 0);
    EventLog log;
    ASSERT_NE(registerCallback(handle_, throwingCallback, &log), 0);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 0);
    usbsim::waitForEvents();
    ASSERT_EQ(log.events().size(), 2u);
    EXPECT_EQ(log.events()[1].status, 0u);
    std::string text;
    // Reads whatever files the SDK put in the directory, so the test does not depend on the name
    // of the log file.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(entry.path());
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(text.find("ERROR event thread: an event callback threw: the client's callback broke"),
              std::string::npos)
        << text;
}

TEST_F(EventsTest, LoginsOfAPulledCameraFailUntilItIsPluggedInAgain) {
    EventLog log;
    ASSERT_NE(registerCallback(handle_, eventCallback, &log), 0);
    const int channel = startPreview(handle_);
    ASSERT_EQ(channel, 0);
    // Taken while the channel runs. After the unplug exactly one thread fewer is expected: the
    // channel's has ended, and the others, including the one that delivers events, go on.
    const int threadsWithChannel = usbsim::runningThreads();
    ASSERT_TRUE(usbsim::unplug("VCAM0001"));
    usbsim::waitForEvents();
    ASSERT_EQ(log.events().size(), 1u) << "the login of the pulled camera hears of it";
    EXPECT_EQ(log.events()[0].status, 0u);
    EXPECT_EQ(usbsim::runningThreads(), threadsWithChannel - 1) << "its channel stopped";

    TempDir dir;
    // The old handle stays known while its camera is away, so calls on it report an unplugged
    // device. A new login has no camera to find and fails with a different error, device not
    // found.
    EXPECT_EQ(capture(handle_, dir.file("x.jpg")), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_UNPLUGGED);
    EXPECT_EQ(setMode(handle_, 101, 1280, 720, 25), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_UNPLUGGED);
    EXPECT_EQ(startPreview(handle_), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_UNPLUGGED);
    // The unplug has already ended this channel, so stopping it by its old number fails as well.
    EXPECT_EQ(USB_StopChannel(handle_, channel), 0);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_UNPLUGGED);
    EXPECT_EQ(loginDefault(), -1);
    EXPECT_EQ(USB_GetLastError(), USB_ERROR_DEVICE_NOT_FOUND);

    // Plugged in again, the same login works again (a client keeps its handle across a
    // re-plug), and a new login works beside it.
    ASSERT_TRUE(usbsim::plug(usbsim::defaultCamera()));
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.events()[1].status, 1u);
    // The login comes back but its preview does not resume by itself; the client has to start one
    // again before it captures.
    const int again = startPreview(handle_);
    EXPECT_GE(again, 0);
    EXPECT_EQ(capture(handle_, dir.file("y.jpg")), 1);
    EXPECT_NE(USB_StopChannel(handle_, again), 0);
    const int fresh = loginDefault();
    // The exact number matters: the old login keeps its handle through the unplug, and the refused
    // login above must not have used one up.
    EXPECT_EQ(fresh, 1);
    EXPECT_GE(startPreview(fresh), 0);
    EXPECT_NE(USB_Logout(handle_), 0);
}

}  // namespace
}  // namespace sdktest
