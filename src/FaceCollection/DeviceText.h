// DeviceText.h - reading the fields of an enumerated device record.
//
// The text fields are read only inside their field: a text without a NUL before the end of
// its field is cut at the field's end, never read past it.
#ifndef FACECOLLECTION_DEVICETEXT_H
#define FACECOLLECTION_DEVICETEXT_H

#include <usbcamsdk/USBCamSDK.h>

#include <cstring>
#include <string>

namespace FaceCollection {

template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

inline std::string manufacturerOf(const USB_DEVICE_INFO &device) {
    return fieldText(device.szManufacturer);
}
inline std::string deviceNameOf(const USB_DEVICE_INFO &device) {
    return fieldText(device.szDeviceName);
}
inline std::string serialNumberOf(const USB_DEVICE_INFO &device) {
    return fieldText(device.szSerialNumber);
}

// Device types that are admitted and listed: 1, 2 and 5.
inline bool isAcceptedDeviceType(unsigned char type) { return type == 1 || type == 2 || type == 5; }

}  // namespace FaceCollection

#endif  // FACECOLLECTION_DEVICETEXT_H
