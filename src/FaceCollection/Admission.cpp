// Admission of enumerated devices: the type and identifier filter, the login and the
// registration of the event relay.
#include <algorithm>
#include <cstring>

#include "FaceCollection/DeviceText.h"
#include "FaceCollection/Log.h"
#include "FaceCollection/SetCommand.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {

// Decides which enumerated cameras the component logs in to. EnumDeviceCallBack receives a record
// with the operator as user, drops unaccepted types and records without both identifiers, and
// passes the rest to AddEnumDevice. A successful login puts the handle and serial number into
// m_mapDevice, where getCurrDevInfo sees that the camera is known and startCollectWork finds its
// handle.
void USBOperator::EnumDeviceCallBack(USB_DEVICE_INFO *device, void *user) {
    FC_LOG_INFO("USB::EnumDeviceCallBack");
    if (device == nullptr) {
        FC_LOG_ERROR("USB::NULL == pDevceInfo");
        return;
    }
    if (user == nullptr) {
        FC_LOG_ERROR("USB::NULL == pUser");
        return;
    }
    FC_LOG_INFO("USB::Manufacturer=%s,DeviceName=%s,serialNumber=%s,byDeviceType=[%d]",
                manufacturerOf(*device).c_str(), deviceNameOf(*device).c_str(),
                serialNumberOf(*device).c_str(), static_cast<int>(device->byDeviceType));
    if (!isAcceptedDeviceType(device->byDeviceType)) {
        return;
    }
    // Both identifiers must be nonzero, since the login sends them: a record with dwVID 4660 and
    // dwPID 0 is logged and dropped.
    if (device->dwPID != 0 && device->dwVID != 0) {
        static_cast<USBOperator *>(user)->AddEnumDevice(device);
        return;
    }
    FC_LOG_ERROR("PID VID empty");
}

void USBOperator::AddEnumDevice(USB_DEVICE_INFO *device) {
    if (device == nullptr) {
        FC_LOG_ERROR("CUSBSender::AddEnumDevice NULL == pDevice");
        return;
    }
    FC_LOG_INFO("USB::AddEnumDevice,emplace_back");

    const std::string serialNumber = serialNumberOf(*device);
    USB_LOGIN_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.dwSize = sizeof input;
    input.dwTimeout = 5000;
    input.dwVID = device->dwVID;
    input.dwPID = device->dwPID;
    // At most the field size minus one byte is copied, so the zero fill above always leaves a
    // terminator.
    std::memcpy(input.szSerialNumber, serialNumber.data(),
                std::min(serialNumber.size(), sizeof input.szSerialNumber - 1));
    input.byLoginMode = 1;
    USB_LOGIN_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    output.dwSize = sizeof output;

    const int handle = USB_Login(&input, &output);
    FC_LOG_INFO("USB::USB_Login SmartCardSender,SerialNumber=%s,%ld", input.szSerialNumber,
                static_cast<long>(handle));
    // A failed login stores nothing, so the next getCurrDevInfo finds the serial number unknown
    // and tries again.
    if (handle < 0) {
        FC_LOG_ERROR("USB::USB_Login failed,iError=%d", static_cast<int>(USB_GetLastError()));
        return;
    }
    FC_LOG_INFO("USB::USB_Login SmartCardSender,SerialNumber=%s,DeviceName=[%s]",
                input.szSerialNumber, deviceNameOf(*device).c_str());
    // The uncut text is stored, not input.szSerialNumber, because later look-ups compare whole
    // serial numbers.
    m_mapDevice.emplace(handle, serialNumber);

    USB_EVENT_CALLBACK_PARAM registration;
    std::memset(&registration, 0, sizeof registration);
    registration.fnEventCallBack = &USBOperator::DeviceEventCallBack;
    registration.pUser = this;
    // A refused registration is only logged: the camera stays in m_mapDevice and can still be
    // started, but this call sets up no event relay for it.
    if (!sendSetCommand(handle, USB_SET_EVENTCALLBACK, registration)) {
        FC_LOG_ERROR(
            "Failed to invoke USBCamera_SetConfig with USB_SET_EVENTCALLBACK, error code : %d.",
            static_cast<int>(USB_GetLastError()));
    }
}

}  // namespace FaceCollection
