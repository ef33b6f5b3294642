// sim_control.cpp - the usbsim:: controls of SimControl.h: the simulator's own state, and the
// cameras and events of the SDK.
#include "base/thread_census.h"
#include "sdk/sdk.h"
#include "sim/simulator.h"

namespace usbsim {

using usbcam::Sdk;
using usbcam::Simulator;

// Forwards the usbsim:: controls to two process-wide objects and keeps no state of its own. Camera
// and event controls go to Sdk, while failures, canned answers and the call record go to the parts
// of Simulator. reset() is the one control that touches both. The names returned here are string
// literals, so a caller may keep the pointer and must not free it.
const char *operationName(Operation op) {
    switch (op) {
        case Operation::Init:
            return "USB_Init";
        case Operation::SetLogToFile:
            return "USB_SetLogToFile";
        case Operation::GetDeviceCountEx:
            return "USB_GetDeviceCountEx";
        case Operation::EnumDevices:
            return "USB_EnumDevices";
        case Operation::Login:
            return "USB_Login";
        case Operation::Logout:
            return "USB_Logout";
        case Operation::SetDeviceConfig:
            return "USB_SetDeviceConfig";
        case Operation::GetDeviceConfig:
            return "USB_GetDeviceConfig";
        case Operation::StartPreview:
            return "USB_StartPreview";
        case Operation::StopChannel:
            return "USB_StopChannel";
        case Operation::Capture:
            return "USB_Capture";
        case Operation::Cleanup:
            return "USB_Cleanup";
    }
    // Reached only by a value outside the enumerators above, such as one cast from an integer.
    // Without a default label the compiler can warn when a new Operation has no case.
    return "USB_?";
}

// Replaces the cameras after dropping armed failures and canned answers, so neither carries over
// from an earlier setup. Call recording keeps its on or off state.
void reset(const std::vector<CameraSpec> &cameras) {
    Simulator::instance().clear();
    Sdk::instance().reset(cameras);
}

bool plug(const CameraSpec &camera) { return Sdk::instance().plug(camera); }

bool unplug(const std::string &serialNumber) { return Sdk::instance().unplug(serialNumber); }

std::vector<CameraSpec> attachedCameras() { return Sdk::instance().attachedCameras(); }

std::string deviceNode(const std::string &serialNumber) {
    return Sdk::instance().deviceNode(serialNumber);
}

void failNext(Operation op, unsigned int errorCode, unsigned int command) {
    Simulator::instance().faults().arm(op, errorCode, command);
}

void clearFaults() { Simulator::instance().faults().clear(); }

void overrideDeviceCount(std::optional<int> count) {
    Simulator::instance().answers().setDeviceCount(count);
}

// The buffer is taken by value and moved on, so the caller's own vector can change afterwards
// without touching the canned answer.
void overrideEnumBytes(std::optional<std::vector<std::uint8_t>> bytes) {
    Simulator::instance().answers().setEnumBytes(std::move(bytes));
}

void overrideVideoCapBytes(std::optional<std::vector<std::uint8_t>> bytes) {
    Simulator::instance().answers().setVideoCapBytes(std::move(bytes));
}

void raiseEvent(unsigned int event, unsigned int status) {
    Sdk::instance().raiseEvent(event, status);
}

void waitForEvents() { Sdk::instance().waitForEvents(); }

void recordCalls(bool on, std::size_t capacity) {
    Simulator::instance().recorder().enable(on, capacity);
}

bool recordingCalls() { return Simulator::instance().recorder().enabled(); }

std::vector<RecordedCall> calls() { return Simulator::instance().recorder().snapshot(); }

void clearCalls() { Simulator::instance().recorder().clear(); }

// The number comes from the census, not from Sdk; ComThread, for one, hands its thread a census
// member.
int runningThreads() { return usbcam::ThreadCensus::running(); }

}  // namespace usbsim
