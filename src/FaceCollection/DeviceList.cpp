// The connected-device query: the list of attached cameras, and admission of new ones.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

    // The serial numbers of m_mapDevice, sorted, for a look-up per record that is not linear.
    // The map only grows during the loop (through admission), and its nodes never move, so the
    // pointers stay valid; the index is made again whenever admission added an entry.
    std::vector<const std::string *> loggedInSerials;
    std::size_t indexedEntries = 0;
    const auto indexLoggedIn = [this, &loggedInSerials, &indexedEntries] {
        loggedInSerials.clear();
        loggedInSerials.reserve(m_mapDevice.size());
        for (const auto &entry : m_mapDevice) {
            loggedInSerials.push_back(&entry.second);
        }
        std::sort(loggedInSerials.begin(), loggedInSerials.end(),
                  [](const std::string *a, const std::string *b) { return *a < *b; });
        indexedEntries = m_mapDevice.size();
    };
    indexLoggedIn();

    devices.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        USB_DEVICE_INFO &device = buffer[i];
        // A record of another type is looked up with the empty text.
        const bool accepted = isAcceptedDeviceType(device.byDeviceType);
        const std::string_view serial =
            accepted
                ? std::string_view(device.szSerialNumber,
                                   strnlen(device.szSerialNumber, sizeof device.szSerialNumber))
                : std::string_view();
        if (accepted) {
            USBDeviceInfo info;
            info.strDevManufacturer = manufacturerOf(device);
            info.strDevName = deviceNameOf(device);
            info.strDevSn.assign(serial.data(), serial.size());
            info.iDevType = device.byDeviceType;
            devices.push_back(std::move(info));
        }
        const auto found = std::lower_bound(
            loggedInSerials.begin(), loggedInSerials.end(), serial,
            [](const std::string *entry, std::string_view text) { return *entry < text; });
        if (found != loggedInSerials.end() && **found == serial) {
            FC_LOG_INFO("struUSBDeviceInfo.strDevSn[%s]", (*found)->c_str());
        } else {
            EnumDeviceCallBack(&device, this);
            if (m_mapDevice.size() != indexedEntries) {
                indexLoggedIn();
            }
        }
    }
    return true;
}

}  // namespace FaceCollection
