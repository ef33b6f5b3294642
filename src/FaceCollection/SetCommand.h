// SetCommand.h - sending one configuration set command to the camera SDK.
#ifndef FACECOLLECTION_SETCOMMAND_H
#define FACECOLLECTION_SETCOMMAND_H

#include <usbcamsdk/USBCamSDK.h>

#include <cstring>

namespace FaceCollection {

// Sends command for the login handle with record as its input and an all-zero output record;
// true when the SDK accepted it. The records live only for the call.
template <typename Record>
bool sendSetCommand(int handle, unsigned int command, Record &record) {
    USB_CONFIG_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.lpInBuffer = &record;
    input.dwInBufferSize = sizeof record;
    USB_CONFIG_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    return USB_SetDeviceConfig(handle, command, &input, &output) != 0;
}

}  // namespace FaceCollection

#endif  // FACECOLLECTION_SETCOMMAND_H
