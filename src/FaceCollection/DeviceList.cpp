// The connected-device query: the list of attached cameras, and admission of new ones.
#include <algorithm>
#include <cstring>

#include "FaceCollection/DeviceText.h"
#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {
namespace {

constexpr int kMaxEnumeratedDevices = 64;

}  // namespace

bool USBOperator::getCurrDevInfo(std::vector<USBDeviceInfo> &devices) {
    if (!m_bInit) {
        return false;
    }
    devices.clear();

    USB_DEVICE_INFO buffer[kMaxEnumeratedDevices];
    std::memset(buffer, 0, sizeof buffer);
    USB_DEVICE_COUNT_COND condition;
    condition.byVideoOnly = 1;
    condition.byAttachedOnly = 1;
    const int count = std::min(USB_GetDeviceCountEx(&condition), kMaxEnumeratedDevices);
    if (USB_EnumDevices(count, buffer) == 0) {
        FC_LOG_ERROR("USB::USB_Init: Error = %d", static_cast<int>(USB_GetLastError()));
        return false;
    }
    FC_LOG_INFO("USB::USB_EnumDevice");

    for (int i = 0; i < count; ++i) {
        USB_DEVICE_INFO &device = buffer[i];
        USBDeviceInfo info;
        if (isAcceptedDeviceType(device.byDeviceType)) {
            info.strDevManufacturer = manufacturerOf(device);
            info.strDevName = deviceNameOf(device);
            info.strDevSn = serialNumberOf(device);
            info.iDevType = device.byDeviceType;
            devices.push_back(info);
        }
        const auto loggedIn =
            std::find_if(m_mapDevice.begin(), m_mapDevice.end(),
                         [&info](const auto &entry) { return entry.second == info.strDevSn; });
        if (loggedIn != m_mapDevice.end()) {
            FC_LOG_INFO("struUSBDeviceInfo.strDevSn[%s]", loggedIn->second.c_str());
        } else {
            EnumDeviceCallBack(&device, this);
        }
    }
    return true;
}

}  // namespace FaceCollection
