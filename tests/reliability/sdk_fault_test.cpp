// Every camera SDK operation that the component calls, refused in turn on a full client pass.
// Each refusal must give the client the documented result, code and error record, never take
// it down, and leave the next clean pass in the same process working, without a leak.
#include <gmock/gmock.h>

#include <functional>
#include <iostream>
#include <optional>

#include "ClientFlow.h"
#include "LeakCheck.h"
#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fcrel {
namespace {

using namespace FaceCollection;
using ::testing::IsEmpty;
using usbsim::Operation;

// The SDK error that every injected refusal carries. The SDK gives it for nothing that a
// clean pass does, so the record of calls tells which refusals were used.
constexpr unsigned int kInjected = USB_ERROR_INTERNAL;  // 17

// What a case does to the SDK before its step.
struct Injection {
    std::function<void()> arm;
    int refusals = 0;               // armed refusals, each of which the pass must use up
    bool overridesAnswers = false;  // the device count (and maybe the records) are replaced
};

// Refuses the next `times` calls of op (with this configuration command, if given).
Injection refuse(Operation op, int times = 1, unsigned int command = 0) {
    return Injection{[=] {
                         for (int i = 0; i < times; ++i) usbsim::failNext(op, kInjected, command);
                     },
                     times, false};
}

// Makes the SDK report count devices, and copy records instead of the real ones if given.
Injection reportDeviceCount(int count, std::vector<std::uint8_t> records = {}) {
    return Injection{[count, records] {
                         usbsim::overrideDeviceCount(count);
                         if (!records.empty()) usbsim::overrideEnumBytes(records);
                     },
                     0, true};
}

// 1,000 enumerated records: the attached camera first, then devices of a type that is never
// listed. A component that passed the count on unbounded would let the SDK write all of
// them over its 64-record buffer.
std::vector<std::uint8_t> thousandRecords() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 1000; ++i) {
        const USB_DEVICE_INFO record = i == 0
                                           ? fctest::deviceRecord("SN-0001")
                                           : fctest::deviceRecord("FILL-" + std::to_string(i), 3);
        const auto *raw = reinterpret_cast<const std::uint8_t *>(&record);
        bytes.insert(bytes.end(), raw, raw + sizeof record);
    }
    return bytes;
}

// The SDK's text for one of its error codes, as the component logs it.
std::string sdkText(unsigned int code) { return USB_GetErrorMsg(code); }

// One row of the table: what is refused before which step, and what the client then gets.
struct FaultCase {
    const char *name;
    FlowStep armBefore;
    Injection injection;
    const char *pass;                 // FlowOutcome::describe() of the faulty pass
    std::vector<std::string> errors;  // its error records, in order
};

const char *const kNoCamera = "init=0/0 list=true[] start=-1/7 capture=-1/8 stop=-1/8 uninit=0/0";
const char *const kNoStartUp =
    "init=1/11 list=false[] start=-1/7 capture=-1/8 stop=-1/8 uninit=0/0";
const char *const kNoVideoMode =
    "init=0/0 list=true[SN-0001] start=-1/20 capture=-1/8 stop=-1/8 uninit=0/0";

// Every SDK operation of a client pass refused in turn, and the device count overridden.
std::vector<FaultCase> faultCases() {
    return {
        // A refused USB_Init leaves the SDK down, so everything after it is refused too, with
        // the SDK's "not initialised" code.
        {"USB_Init",
         FlowStep::Init,
         refuse(Operation::Init),
         kNoStartUp,
         {"USB::USB_Init: Error = 17",
          "USB_SetLogToFile set log failed, ErrCode[1], ErrMsg[" + sdkText(1) + "]",
          "USB::USB_Init: Error = 1", "Failed to invoke USBCamera_Init, error code : 1."}},
        {"USB_SetLogToFile",
         FlowStep::Init,
         refuse(Operation::SetLogToFile),
         kCleanPass,
         {"USB_SetLogToFile set log failed, ErrCode[17], ErrMsg[" + sdkText(17) + "]"}},
        {"USB_GetDeviceCountEx gives 0", FlowStep::Init, reportDeviceCount(0), kNoCamera, {}},
        {"USB_GetDeviceCountEx gives -1", FlowStep::Init, reportDeviceCount(-1), kNoCamera, {}},
        {"USB_GetDeviceCountEx gives 1000",
         FlowStep::Init,
         reportDeviceCount(1000, thousandRecords()),
         kCleanPass,
         {}},
        {"USB_EnumDevices at start-up",
         FlowStep::Init,
         refuse(Operation::EnumDevices),
         kNoStartUp,
         {"USB::USB_Init: Error = 17", "Failed to invoke USBCamera_Init, error code : 17."}},
        {"USB_EnumDevices in the device list",
         FlowStep::List,
         refuse(Operation::EnumDevices),
         "init=0/0 list=false[] start=0/0 capture=0/0 stop=0/0 uninit=0/0",
         {"USB::USB_Init: Error = 17"}},
        // The camera whose login failed is offered again by the device list, which logs it in.
        {"USB_Login",
         FlowStep::Init,
         refuse(Operation::Login),
         kCleanPass,
         {"USB::USB_Login failed,iError=17"}},
        {"USB_SetDeviceConfig 3009 (events)",
         FlowStep::Init,
         refuse(Operation::SetDeviceConfig, 1, USB_SET_EVENTCALLBACK),
         kCleanPass,
         {"Failed to invoke USBCamera_SetConfig with USB_SET_EVENTCALLBACK, error code : 17."}},
        // One refusal of the default mode is answered with the camera's first listed mode.
        {"USB_SetDeviceConfig 3004 (video mode) once",
         FlowStep::Start,
         refuse(Operation::SetDeviceConfig, 1, USB_SET_VIDEO_PARAM),
         kCleanPass,
         {}},
        {"USB_SetDeviceConfig 3004 (video mode) twice",
         FlowStep::Start,
         refuse(Operation::SetDeviceConfig, 2, USB_SET_VIDEO_PARAM),
         kNoVideoMode,
         {"Failed to invoke USBCamera_SetConfig with USB_SET_VIDEO_PARAM, error code : 17."}},
        {"USB_SetDeviceConfig 3007 (source stream type)",
         FlowStep::Start,
         refuse(Operation::SetDeviceConfig, 1, USB_SET_SRC_STREAM_TYPE),
         kNoVideoMode,
         {"Failed to invoke USB_SET_SRC_STREAM_TYPE with USB_SET_VIDEO_PARAM, error code : 17."}},
        {"USB_GetDeviceConfig (video modes)",
         FlowStep::Start,
         refuse(Operation::GetDeviceConfig),
         kCleanPass,
         {"Failed to invoke USB_GetConfig with USBCAMERA_GET_VIDEO_CAP, error code : 17."}},
        {"USB_StartPreview",
         FlowStep::Start,
         refuse(Operation::StartPreview),
         "init=0/0 list=true[SN-0001] start=-1/18 capture=-1/8 stop=-1/8 uninit=0/0",
         {"Failed to invoke USB_StartPreview, error code : 17."}},
        {"USB_Capture",
         FlowStep::Capture,
         refuse(Operation::Capture),
         "init=0/0 list=true[SN-0001] start=0/0 capture=-1/19 stop=0/0 uninit=0/0",
         {"Failed to invoke USB_Snapshot, error code : 17."}},
    };
}

// A fresh component data directory and one camera, "SN-0001"; test thread only.
class SdkFaultTest : public fctest::ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();  // the 100 ms pause after each snapshot proves nothing here
    }

    // The pass of a client that uses the fixture's callbacks.
    ClientFlow clientFlow() {
        ClientFlow flow;
        flow.pictureCallBack = &onPicture;
        flow.eventCallBack = &onEvent;
        flow.user = this;
        return flow;
    }

    // Messages of the error records written since the log was last cleared.
    std::vector<std::string> errorRecords() const {
        std::vector<std::string> errors;
        for (const fctest::LogRecord &record : m_log.records()) {
            if (record.level == "ERROR") errors.push_back(record.message);
        }
        return errors;
    }

    // SDK calls since the last reset that an armed refusal answered.
    static int usedRefusals() {
        int used = 0;
        for (const usbsim::RecordedCall &call : usbsim::calls()) {
            if (call.lastError == kInjected) ++used;
        }
        return used;
    }

    // SDK calls since the last reset whose answer an override replaced.
    static int overriddenAnswers() {
        int answers = 0;
        for (const usbsim::RecordedCall &call : usbsim::calls()) {
            if (call.op == Operation::GetDeviceCountEx) ++answers;
            if (call.op == Operation::EnumDevices && call.intArgument > 0) ++answers;
        }
        return answers;
    }

    fctest::FaultInjectingRuntime m_runtime;
    fctest::InstalledRuntime m_installed{m_runtime};
};

TEST_F(SdkFaultTest, EachRefusalIsReportedAndTheNextPassStillWorks) {
    int refusals = 0;
    int overridden = 0;
    int cases = 0;
    for (const FaultCase &c : faultCases()) {
        SCOPED_TRACE(c.name);
        ++cases;
        attach({fctest::camera("SN-0001")});  // a fresh SDK: no faults, no calls recorded
        m_pictures.clear();

        ClientFlow flow = clientFlow();
        flow.beforeStep = [&c](FlowStep step) {
            if (step == c.armBefore) c.injection.arm();
        };
        const FlowOutcome outcome = flow.run();
        EXPECT_EQ(c.pass, outcome.describe());
        EXPECT_EQ(c.errors, errorRecords());
        EXPECT_EQ(outcome.capture == 0 ? 1u : 0u, m_pictures.size()) << "picture callbacks";
        EXPECT_EQ(c.injection.refusals, usedRefusals()) << "every armed refusal was met";
        refusals += usedRefusals();
        if (c.injection.overridesAnswers) overridden += overriddenAnswers();

        // The same process, the same operator: a clean pass must work as if nothing happened.
        usbsim::clearFaults();
        usbsim::overrideDeviceCount(std::nullopt);
        usbsim::overrideEnumBytes(std::nullopt);
        m_log.clear();
        m_pictures.clear();
        flow.beforeStep = nullptr;
        EXPECT_EQ(kCleanPass, flow.run().describe()) << "the pass after the fault";
        EXPECT_THAT(errorRecords(), IsEmpty());
        ASSERT_EQ(1u, m_pictures.size());
        EXPECT_TRUE(m_pictures[0].existed);
        EXPECT_TRUE(noLeakSoFar()) << "LeakSanitizer found a leak (report above)";
    }
    const int injected = refusals + overridden;
    std::cout << "[ faults   ] " << cases << " cases, " << injected << " faults injected ("
              << refusals << " refused calls, " << overridden << " overridden answers)"
              << (kLeakCheckActive ? ", leak-checked after each case" : "") << std::endl;
    RecordProperty("faults_injected", injected);
}

}  // namespace
}  // namespace fcrel
