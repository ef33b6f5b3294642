// usb_api.cpp - the C entry points of USBCamSDK.h.
#include "api/api_calls.h"
#include "sdk/error_text.h"
#include "sdk/sdk.h"
#include "sim/simulator.h"

using usbcam::ApiCall;
using usbcam::Sdk;
using usbcam::Simulator;
using usbsim::Operation;

extern "C" {

// The failure value given to ApiCall is what C callers see when the operation fails: 0 here,
// because success is non-zero. Entry points whose valid result can be 0, such as a count, use -1
// instead. The whole chain is one expression, so the ApiCall temporary lives until run has
// returned.
int USB_Init(void) {
    return static_cast<int>(ApiCall(Operation::Init, 0).run([] { return Sdk::instance().init(); }));
}

// The record of a call has one integer slot, which level takes, so autoDelete travels in the
// command slot. The operation itself gets the three arguments unchanged through the lambda.
int USB_SetLogToFile(int level, const char *directory, int autoDelete) {
    return static_cast<int>(
        ApiCall(Operation::SetLogToFile, 0)
            .intArgument(level)
            .command(static_cast<unsigned int>(autoDelete))
            .text(directory)
            .run([&] { return Sdk::instance().setLogToFile(level, directory, autoDelete); }));
}

// Fails with -1, since 0 is a valid count of devices.
int USB_GetDeviceCountEx(USB_DEVICE_COUNT_COND *condition) {
    return static_cast<int>(ApiCall(Operation::GetDeviceCountEx, -1)
                                .record(condition, sizeof(USB_DEVICE_COUNT_COND))
                                .run([&] {
                                    usbcam::Result<long> count =
                                        Sdk::instance().deviceCount(condition);
                                    const auto answer =
                                        Simulator::instance().answers().deviceCount();
                                    // A simulated count replaces only a successful one, so an
                                    // error that deviceCount finds in the condition still reaches
                                    // the caller.
                                    if (count.ok() && answer) count = *answer;
                                    return count;
                                }));
}

int USB_EnumDevices(int count, USB_DEVICE_INFO *devices) {
    return static_cast<int>(ApiCall(Operation::EnumDevices, 0).intArgument(count).run([&] {
        // The answer stays in a local because enumDevices gets only a raw pointer to its bytes,
        // which must stay valid until that call returns.
        const auto answer = Simulator::instance().answers().enumBytes();
        return Sdk::instance().enumDevices(count, devices, answer.get());
    }));
}

// Both structures are handed to ApiCall before run, so the record holds output as the caller
// passed it, not as login fills it. Failure is -1, but a fault armed with code 0 makes this
// function return 0.
int USB_Login(USB_LOGIN_INPUT_INFO *input, USB_LOGIN_OUTPUT_INFO *output) {
    return static_cast<int>(ApiCall(Operation::Login, -1)
                                .record(input, sizeof(USB_LOGIN_INPUT_INFO))
                                .output(output, sizeof(USB_LOGIN_OUTPUT_INFO))
                                .run([&] { return Sdk::instance().login(input, output); }));
}

int USB_Logout(int handle) {
    return static_cast<int>(ApiCall(Operation::Logout, 0).handle(handle).run([&] {
        return Sdk::instance().logout(handle);
    }));
}

// The input goes through configInput rather than record because it points at a second buffer,
// lpInBuffer, whose bytes belong in the record too. That copy is capped at kMaxPayload, while
// setConfig works on the caller's own structure.
int USB_SetDeviceConfig(int handle, unsigned int command, USB_CONFIG_INPUT_INFO *input,
                        USB_CONFIG_OUTPUT_INFO *output) {
    return static_cast<int>(
        ApiCall(Operation::SetDeviceConfig, 0)
            .handle(handle)
            .command(command)
            .configInput(input)
            .output(output, sizeof(USB_CONFIG_OUTPUT_INFO))
            .run([&] { return Sdk::instance().setConfig(handle, command, input, output); }));
}

int USB_GetDeviceConfig(int handle, unsigned int command, USB_CONFIG_INPUT_INFO *input,
                        USB_CONFIG_OUTPUT_INFO *output) {
    return static_cast<int>(
        ApiCall(Operation::GetDeviceConfig, 0)
            .handle(handle)
            .command(command)
            .configInput(input)
            .output(output, sizeof(USB_CONFIG_OUTPUT_INFO))
            .run([&] {
                // Fetched for every command, not just one kind; getConfig receives the command and
                // the answer together. The local keeps the bytes alive during the call.
                const auto answer = Simulator::instance().answers().videoCapBytes();
                return Sdk::instance().getConfig(handle, command, input, output, answer.get());
            }));
}

int USB_StartPreview(int handle, USB_PREVIEW_PARAM *param) {
    return static_cast<int>(ApiCall(Operation::StartPreview, -1)
                                .handle(handle)
                                .record(param, sizeof(USB_PREVIEW_PARAM))
                                .run([&] { return Sdk::instance().startPreview(handle, param); }));
}

// The channel is recorded in the command slot as unsigned, so -1 appears there as 4294967295,
// while stopChannel gets the signed value.
int USB_StopChannel(int handle, int channel) {
    return static_cast<int>(ApiCall(Operation::StopChannel, 0)
                                .handle(handle)
                                .command(static_cast<unsigned int>(channel))
                                .run([&] { return Sdk::instance().stopChannel(handle, channel); }));
}

int USB_Capture(int handle, USB_CAPTURE_PARAM *param) {
    return static_cast<int>(ApiCall(Operation::Capture, 0)
                                .handle(handle)
                                .record(param, sizeof(USB_CAPTURE_PARAM))
                                .run([&] { return Sdk::instance().capture(handle, param); }));
}

// Bypasses ApiCall on purpose of the result: going through it would set the last error anew and
// lose the code being asked for.
unsigned int USB_GetLastError(void) { return usbcam::lastError(); }

const char *USB_GetErrorMsg(unsigned int code) { return usbcam::errorText(code); }

int USB_Cleanup(void) {
    return static_cast<int>(
        ApiCall(Operation::Cleanup, 0).run([] { return Sdk::instance().cleanup(); }));
}

}  // extern "C"
