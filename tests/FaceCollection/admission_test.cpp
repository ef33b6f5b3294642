// Admission of enumerated devices and the relay of the SDK's device events.
#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using ::testing::ElementsAre;
using usbsim::Operation;

// Feeds device records and plug events to the component's SDK callbacks, against a simulated SDK,
// and checks what reaches the SDK, the log and the client. The admission tests start the SDK alone
// and pass records to EnumDeviceCallBack, which leads through the type and identifier check to the
// login, the device map and the event registration. The relay tests go through the exported init
// and then raise events in the simulator or call DeviceEventCallBack directly. Simulator events
// arrive on another thread, so those tests wait for the simulator before they read the recorded
// events.
class AdmissionTest : public ComponentTest {
  protected:
    // Starts the SDK without the component, so that admission can be driven directly.
    void SetUp() override {
        ComponentTest::SetUp();
        ASSERT_NE(0, USB_Init());
        // Forgets the calls made while starting up, so that a test sees just those its own device
        // record causes.
        usbsim::clearCalls();
    }
    USBOperator &op() { return USBOperatorInspector::op(); }
};

TEST_F(AdmissionTest, NullRecordOrUserIsLoggedAndIgnored) {
    USB_DEVICE_INFO device = deviceRecord("SN-0001");
    USBOperator::EnumDeviceCallBack(nullptr, &op());
    USBOperator::EnumDeviceCallBack(&device, nullptr);
    USBOperatorInspector::AddEnumDevice(nullptr);
    // The entry line is written before the null checks, so both refused callbacks log it, while
    // the direct AddEnumDevice call logs its error alone: five lines for three calls.
    EXPECT_THAT(m_log.lines(),
                ElementsAre("INFO USB::EnumDeviceCallBack", "ERROR USB::NULL == pDevceInfo",
                            "INFO USB::EnumDeviceCallBack", "ERROR USB::NULL == pUser",
                            "ERROR CUSBSender::AddEnumDevice NULL == pDevice"));
    EXPECT_TRUE(usbsim::calls().empty());
}

TEST_F(AdmissionTest, OnlyTypes125WithBothIdentifiersAreLoggedIn) {
    struct Case {
        int type;
        std::uint32_t vid, pid;
        bool login;
        // Set where the identifiers, not the type, cause the refusal; such a device gets one more
        // log line.
        bool pidVidEmpty;
    };
    // The refused types carry valid identifiers, so the type alone decides there. The last three
    // rows have an accepted type, and one zero is enough to refuse: {2, 7, 0} has a vid but no pid
    // and is not logged in.
    const Case cases[] = {
        {1, 1, 1, true, false},  {2, 1, 1, true, false},    {5, 1, 1, true, false},
        {0, 1, 1, false, false}, {3, 1, 1, false, false},   {4, 1, 1, false, false},
        {6, 1, 1, false, false}, {255, 1, 1, false, false}, {2, 7, 0, false, true},
        {5, 0, 7, false, true},  {1, 0, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << c.type << " vid " << c.vid << " pid " << c.pid);
        // Calls and log lines would otherwise add up over the loop, while the counts and lines[1]
        // below are meant for one device.
        usbsim::clearCalls();
        m_log.clear();
        USB_DEVICE_INFO device =
            deviceRecord("SN-X", static_cast<std::uint8_t>(c.type), c.vid, c.pid);
        USBOperator::EnumDeviceCallBack(&device, &op());
        EXPECT_EQ(c.login, callsOf(Operation::Login).size() == 1);
        const auto lines = m_log.lines();
        // The next check indexes lines[1], so a shorter log has to end the test here.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(
            "INFO USB::Manufacturer=Test Maker,DeviceName=HD Camera,serialNumber=SN-X,"
            "byDeviceType=[" +
                std::to_string(c.type) + "]",
            lines[1]);
        // A login writes further lines, so the exact count is checked for refused devices alone:
        // the entry line, the device line and, with a zero vid or pid, the error.
        if (!c.login) {
            EXPECT_EQ(c.pidVidEmpty ? 3u : 2u, lines.size());
            if (c.pidVidEmpty) {
                EXPECT_EQ("ERROR PID VID empty", lines[2]);
            }
        }
    }
}

TEST_F(AdmissionTest, LoginAndRegistrationRecordsCarryTheDocumentedBytes) {
    // Sixty characters are more than the login record takes (47), so the cut shows there, while
    // the device map must still hold all of them.
    usbsim::CameraSpec cam = camera(std::string(60, 'S'));
    cam.vid = 0x1234;
    cam.pid = 0x5678;
    usbsim::reset({cam});
    ASSERT_NE(0, USB_Init());
    usbsim::clearCalls();
    USB_DEVICE_INFO device = deviceRecord(std::string(60, 'S'), 1, 0x1234, 0x5678);
    std::memset(device.szSerialNumber + 60, 'x', 10);  // bytes after the NUL are not read
    device.szSerialNumber[60] = '\0';
    USBOperator::EnumDeviceCallBack(&device, &op());

    const auto login = callsOf(Operation::Login).at(0);
    ASSERT_EQ(sizeof(USB_LOGIN_INPUT_INFO), login.record.size());
    // The whole record is compared byte for byte, so fields that are not set and any padding have
    // to be zero as well.
    std::vector<std::uint8_t> expected(372, 0);
    auto put32 = [&expected](size_t offset, std::uint32_t value) {
        std::memcpy(&expected[offset], &value, 4);
    };
    // The record begins with its own size, 372. The vid stands at byte 12 and the pid at byte 16;
    // bytes 8 to 11 and 20 to 67 stay zero.
    put32(0, 372);
    put32(4, 5000);
    put32(12, 0x1234);
    put32(16, 0x5678);
    // The 47 characters fill bytes 68 to 114. Byte 115 stays zero and ends the string before the 1
    // at byte 116.
    std::memset(&expected[68], 'S', 47);
    expected[116] = 1;
    EXPECT_EQ(expected, login.record);
    std::vector<std::uint8_t> expectedOutput(356, 0);
    // The output record holds its size and zeros: 356 is 0x164, so byte 0 is 0x64 and byte 1 is
    // 0x01, low byte first.
    expectedOutput[0] = 356 & 0xff;
    expectedOutput[1] = 356 >> 8;
    EXPECT_EQ(expectedOutput, login.output);

    const int handle = static_cast<int>(login.result);
    EXPECT_EQ(std::string(60, 'S'), op().m_mapDevice.at(handle)) << "the map keeps it whole";
    // The log shows the serial as it was cut for the login, not as the map holds it.
    EXPECT_EQ("INFO USB::USB_Login SmartCardSender,SerialNumber=" + std::string(47, 'S') + "," +
                  std::to_string(handle),
              m_log.lines().at(3));

    const auto reg = callsOf(Operation::SetDeviceConfig).at(0);
    EXPECT_EQ(handle, reg.handle);
    EXPECT_EQ(3009u, reg.command);
    const auto input = recordFrom<USB_CONFIG_INPUT_INFO>(reg.record);
    EXPECT_EQ(40u, input.dwInBufferSize);
    std::vector<std::uint8_t> inputRest(reg.record);
    // Bytes 16 to 27 hold what may differ from zero: the address of the parameter block, which
    // changes from run to run, and its size of 40, checked above. They are blanked so that the
    // rest can be compared with zeros.
    std::fill(inputRest.begin() + 16, inputRest.begin() + 28, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(80, 0), inputRest) << "all else zero";
    ASSERT_EQ(40u, reg.payload.size());
    const auto param = recordFrom<USB_EVENT_CALLBACK_PARAM>(reg.payload);
    EXPECT_EQ(&USBOperator::DeviceEventCallBack, param.fnEventCallBack);
    EXPECT_EQ(&op(), param.pUser);
    // The two pointers just checked take the first 16 of the 40 bytes; the other 24 must be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(24, 0),
              std::vector<std::uint8_t>(reg.payload.begin() + 16, reg.payload.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(72, 0), reg.output);
}

TEST_F(AdmissionTest, SerialWithoutTerminatorIsCutAtTheFieldEnd) {
    USB_DEVICE_INFO device = deviceRecord("");
    // The fill leaves no zero byte in the field, so the reader has to stop by length. The log line
    // must carry 310 Qs and go straight on with the device type.
    std::memset(device.szSerialNumber, 'Q', sizeof device.szSerialNumber);
    device.byDeviceType = 3;  // listed in the log, never logged in
    // With non-zero filler here, a read that ran on into these bytes would show up as Rs in the
    // log line.
    std::memset(device.byRes, 'R', sizeof device.byRes);
    USBOperator::EnumDeviceCallBack(&device, &op());
    EXPECT_EQ("INFO USB::Manufacturer=Test Maker,DeviceName=HD Camera,serialNumber=" +
                  std::string(310, 'Q') + ",byDeviceType=[3]",
              m_log.lines().at(1));
}

TEST_F(AdmissionTest, FailedLoginStoresNothingAndRegistersNothing) {
    usbsim::failNext(Operation::Login, USB_ERROR_DEVICE_NOT_FOUND);
    USB_DEVICE_INFO device = deviceRecord("SN-0001");
    USBOperator::EnumDeviceCallBack(&device, &op());
    EXPECT_TRUE(op().m_mapDevice.empty());
    EXPECT_TRUE(callsOf(Operation::SetDeviceConfig).empty());
    // A failed login leaves two records: first the login line with the handle -1, then this error
    // with the SDK's code, here 4.
    EXPECT_EQ("ERROR USB::USB_Login failed,iError=4", m_log.lines().back());
    EXPECT_EQ("INFO USB::USB_Login SmartCardSender,SerialNumber=SN-0001,-1",
              m_log.lines().at(m_log.lines().size() - 2));
}

TEST_F(AdmissionTest, HandleZeroCountsAsSuccessAndRefusedRegistrationKeepsIt) {
    // The failure is tied to the event callback command, so the login before it still succeeds.
    usbsim::failNext(Operation::SetDeviceConfig, USB_ERROR_INTERNAL, USB_SET_EVENTCALLBACK);
    USB_DEVICE_INFO device = deviceRecord("SN-0001");
    USBOperator::EnumDeviceCallBack(&device, &op());
    // The simulator gives 0 as a valid handle, so a test for a positive result would take this
    // login for a failure. The map entry has to stay although the registration is refused.
    ASSERT_EQ(0, callsOf(Operation::Login).at(0).result);
    EXPECT_EQ("SN-0001", op().m_mapDevice.at(0));
    EXPECT_EQ(
        "ERROR Failed to invoke USBCamera_SetConfig with USB_SET_EVENTCALLBACK, error code : 17.",
        m_log.lines().back());
}

class EventRelayTest : public ComponentTest {
  protected:
    // Waits until the simulator has delivered what was raised, then returns a copy made under the
    // lock. The count covers all events since the test began. A wrong count does not end the test,
    // so callers that index the result assert its size themselves.
    std::vector<Event> waitForEvents(size_t count) {
        usbsim::waitForEvents();
        std::lock_guard<std::mutex> lock(m_eventMutex);
        EXPECT_EQ(count, m_events.size());
        return m_events;
    }
};

TEST_F(EventRelayTest, PlugEventsReachTheClientInvertedOnTheSdkThread) {
    init();
    // Status 1 must arrive as ON and status 0 as OFF, in the order in which they were raised.
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 0);
    const auto events = waitForEvents(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(FC_EVENT_STATUS_ON, events[0].event);
    EXPECT_EQ(FC_EVENT_STATUS_OFF, events[1].event);
    for (const Event &event : events) {
        EXPECT_EQ(this, event.user);
        EXPECT_NE(std::this_thread::get_id(), event.thread);
    }
}

TEST_F(EventRelayTest, OtherEventsAndStatusesAreDropped) {
    init();
    // Status 2 is neither of the two that are passed on, and 30 stands for an event other than a
    // plug.
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 2);
    usbsim::raiseEvent(30, 0);
    waitForEvents(0);
    // Without a user pointer the relay has no operator to pass the event to, and it must still
    // return 0 to the SDK.
    EXPECT_EQ(0, USBOperator::DeviceEventCallBack(0, USB_EVENT_DEVICE_PLUG, nullptr, 1, nullptr));
}

TEST_F(EventRelayTest, RelayReturnsZeroWhateverTheClientReturns) {
    init();
    // The relay runs on the test's own thread here, so the event is recorded when the call returns
    // and no wait is needed.
    EXPECT_EQ(0, USBOperator::DeviceEventCallBack(0, USB_EVENT_DEVICE_PLUG, nullptr, 1,
                                                  &USBOperatorInspector::op()));
    std::lock_guard<std::mutex> lock(m_eventMutex);
    EXPECT_EQ(1u, m_events.size());
}

TEST_F(EventRelayTest, NoCallbackMeansNoCall) {
    struFaceCollectionMachineInfo info{};
    // A user pointer is given but no event callback, so the plug event raised next must not end in
    // a call through a null pointer.
    ASSERT_EQ(0, FCInitFaceCollection(info, nullptr, nullptr, this, nullptr));
    usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
    usbsim::waitForEvents();
    FCUninitFaceCollection();
    init();
    FCUninitFaceCollection();  // events after shut-down find no callback
    EXPECT_EQ(0, USBOperator::DeviceEventCallBack(0, USB_EVENT_DEVICE_PLUG, nullptr, 0,
                                                  &USBOperatorInspector::op()));
    std::lock_guard<std::mutex> lock(m_eventMutex);
    EXPECT_TRUE(m_events.empty());
}

// A client event callback that stays inside until it is let go, and the order in which it and
// an export that runs meanwhile on another thread return.
struct HeldCallback {
    // Guards the flags and the order while the threads run; each change of a flag is followed by a
    // notify on the condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool letGo = false;
    bool exportReturned = false;
    std::vector<std::string> order;

    static int onEvent(EventType, void *user) {
        auto *held = static_cast<HeldCallback *>(user);
        std::unique_lock<std::mutex> lock(held->mutex);
        held->entered = true;
        held->changed.notify_all();
        // Waiting gives up the mutex, so the test and the exporting thread can use it while the
        // callback is still inside.
        held->changed.wait(lock, [&] { return held->letGo; });
        // Noted before the callback returns, so an export that waits for the callback can only add
        // its own entry after this one.
        held->order.push_back("callback");
        return 0;
    }
    // Takes the place of the held callback in the init cases; it ignores its user pointer, which
    // is null there.
    static int onOtherEvent(EventType, void *) { return 0; }
};

// Shut-down, and an init that brings another callback, take the client's callback away: they
// must not return while the callback they take away still runs. The callback is held while the
// export runs on another thread; the export may not return within the hold (1 s, where an
// export that does not wait returns in milliseconds), and returns once the callback has. The
// event comes from the SDK's event thread (whose logout waits for it too), or straight from a
// thread of the test into the relay, so that only the component's own wait holds the export.
TEST_F(EventRelayTest, ExportThatTakesTheCallbackAwayReturnsOnlyAfterTheRunningCallback) {
    // A passing run waits out the whole hold in each case, at least 4 s for the four. The longer
    // bound merely keeps a failing run from hanging for good.
    constexpr auto kHold = std::chrono::seconds(1);
    constexpr auto kBound = std::chrono::seconds(20);
    const auto shutDown = [] { return FCUninitFaceCollection(); };
    const auto initAgain = [] {
        struFaceCollectionMachineInfo info{};
        return FCInitFaceCollection(info, nullptr, &HeldCallback::onOtherEvent, nullptr, nullptr);
    };
    struct Case {
        const char *what;
        std::function<int()> takeAway;
        bool fromSdk;
    } cases[] = {
        {"shut-down, event from the SDK", shutDown, true},
        {"shut-down, event into the relay", shutDown, false},
        {"init with another callback, event from the SDK", initAgain, true},
        {"init with another callback, event into the relay", initAgain, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldCallback held;
        struFaceCollectionMachineInfo info{};
        ASSERT_EQ(0, FCInitFaceCollection(info, nullptr, &HeldCallback::onEvent, &held, nullptr));
        std::thread relay;
        if (c.fromSdk) {
            usbsim::raiseEvent(USB_EVENT_DEVICE_PLUG, 1);
        } else {
            relay = std::thread([] {
                USBOperator::DeviceEventCallBack(0, USB_EVENT_DEVICE_PLUG, nullptr, 1,
                                                 &USBOperatorInspector::op());
            });
        }
        std::unique_lock<std::mutex> lock(held.mutex);
        // The export must start while the callback is inside. The result is kept and asserted
        // after the joins, because leaving the test here with a joinable relay thread would
        // terminate the process.
        const bool entered = held.changed.wait_for(lock, kBound, [&] { return held.entered; });
        lock.unlock();
        std::thread exporter([&] {
            const int result = c.takeAway();
            // Taken only after the export has returned: the callback needs this mutex to wake up,
            // so holding it during the call would block both.
            std::lock_guard<std::mutex> guard(held.mutex);
            held.order.push_back("export " + std::to_string(result));
            held.exportReturned = true;
            held.changed.notify_all();
        });
        lock.lock();
        // wait_for gives the predicate's value when time runs out, so false is the wanted result:
        // after one second the export is still waiting.
        const bool returnedWhileHeld =
            held.changed.wait_for(lock, kHold, [&] { return held.exportReturned; });
        // Set even if the export came back too early, so that the callback can end and the joins
        // below return.
        held.letGo = true;
        held.changed.notify_all();
        const bool returned =
            held.changed.wait_for(lock, kBound, [&] { return held.exportReturned; });
        // A callback that is still on its way out needs the mutex, so it has to be free before the
        // joins.
        lock.unlock();
        exporter.join();
        if (relay.joinable()) relay.join();
        ASSERT_TRUE(entered) << "the callback was never called";
        EXPECT_FALSE(returnedWhileHeld) << "the export returned while the callback still ran";
        EXPECT_TRUE(returned);
        EXPECT_EQ(held.order, (std::vector<std::string>{"callback", "export 0"}));
        usbsim::waitForEvents();
        // Leaves no callback pointing at this round's `held`. In the shut-down cases this is the
        // second shut-down in a row.
        FCUninitFaceCollection();
    }
}

TEST_F(EventRelayTest, PluggedCameraRaisesOnAndPulledCameraOff) {
    init();
    ASSERT_TRUE(usbsim::plug(camera("SN-NEW")));
    waitForEvents(1);
    ASSERT_TRUE(usbsim::unplug("SN-NEW"));
    // The first event is still in the list, so the total expected after the unplug is 2.
    const auto events = waitForEvents(2);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(FC_EVENT_STATUS_ON, events[0].event);
    EXPECT_EQ(FC_EVENT_STATUS_OFF, events[1].event);
}

}  // namespace
}  // namespace fctest
