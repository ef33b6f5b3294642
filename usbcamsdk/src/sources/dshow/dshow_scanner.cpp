// dshow_scanner.cpp - enumerating video input devices into cameras with distinct serials.
#include "sources/dshow/dshow_scanner.h"

#include "sources/dshow/device_identity.h"

namespace usbcam::dshow {

// Turns one enumeration of the video input devices into camera records whose serial numbers differ
// from one another and from those in taken. A failed listing returns no cameras and leaves its
// HRESULT in lastFailure_ until a later scan succeeds.
std::vector<ScannedCamera> DshowScanner::scan(const std::set<std::string> &taken) {
    std::vector<DeviceEntry> devices;
    const Hresult hr = system_->listDevices(devices);
    std::vector<ScannedCamera> cameras;
    if (failed(hr)) {
        lastFailure_ = hr;
        return cameras;
    }
    lastFailure_ = 0;
    std::set<std::string> used = taken;
    for (std::size_t position = 0; position < devices.size(); ++position) {
        const DeviceEntry &device = devices[position];
        if (device.monikerName.empty()) continue;
        ScannedCamera camera;
        // The position counts skipped entries too, so it is the device's place in the enumerator's
        // list.
        camera.identity = identityOf(device, static_cast<int>(position));
        const std::string base = camera.identity.serialNumber;
        // The suffix goes on the base, not on the last attempt: three cameras with serial "abc"
        // become "abc", "abc-2" and "abc-3".
        for (int n = 2; used.count(camera.identity.serialNumber) != 0; ++n)
            camera.identity.serialNumber = base + "-" + std::to_string(n);
        used.insert(camera.identity.serialNumber);
        camera.devicePath = device.monikerName;
        camera.key = device.monikerName + "|" + device.friendlyName;
        if (const auto parts = parseDevicePath(device.devicePath))
            camera.portPath = parts->instanceId;
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

}  // namespace usbcam::dshow
