// device_identity.cpp - parsing device interface paths; serial numbers for cameras without one.
#include "sources/dshow/device_identity.h"

#include <cctype>
#include <vector>

namespace usbcam::dshow {

namespace {

// Gives each listed camera an identity, above all a serial number. identityOf() takes the ids and
// serial from the device path when parseDevicePath() accepts it, and otherwise builds a serial
// from the name with nameSerial(). The functions share no state.
std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps empty parts, so positions stay meaningful: "a##b" gives "a", "" and "b".
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The value of a "<prefix>XXXX" field of exactly digits hex digits.
std::optional<std::uint32_t> hexField(const std::string &field, const std::string &prefix,
                                      std::size_t digits) {
    // The length must match exactly. With prefix "vid_" and 4 digits, "vid_1a2b" gives 0x1a2b, or
    // 6699, while "vid_1a2" gives nothing.
    if (field.size() != prefix.size() + digits || field.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = prefix.size(); i < field.size(); ++i) {
        const char c = field[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                            ? c - '0'
                                                            : std::tolower(c) - 'a' + 10);
    }
    return value;
}

}  // namespace

std::optional<DevicePathParts> parseDevicePath(const std::string &path) {
    // \\?\ or \??\ before the bus name.
    std::string rest = path;
    if (rest.size() >= 4 &&
        (rest.compare(0, 4, "\\\\?\\") == 0 || rest.compare(0, 4, "\\??\\") == 0))
        rest = rest.substr(4);
    const std::vector<std::string> segments = split(rest, '#');
    if (segments.size() < 3 || lower(segments[0]) != "usb") return std::nullopt;
    DevicePathParts parts;
    bool haveVid = false;
    bool havePid = false;
    // Only this segment is lowered for matching; the instance id below keeps its case.
    for (const std::string &field : split(lower(segments[1]), '&')) {
        if (auto vid = hexField(field, "vid_", 4)) {
            parts.vid = *vid;
            haveVid = true;
        } else if (auto pid = hexField(field, "pid_", 4)) {
            parts.pid = *pid;
            havePid = true;
        } else if (auto mi = hexField(field, "mi_", 2)) {
            parts.interfaceNumber = static_cast<int>(*mi);
        }
    }
    if (!haveVid || !havePid) return std::nullopt;
    parts.instanceId = segments[2];
    if (parts.instanceId.empty()) return std::nullopt;
    // An id containing '&' is one Windows generated, not the camera's serial. A path with "mi_00"
    // sets interface 0 and is refused too, as its id belongs to one interface of a composite
    // device.
    parts.instanceIsSerial =
        parts.interfaceNumber < 0 && parts.instanceId.find('&') == std::string::npos;
    return parts;
}

// Runs of other characters become one '-', and those at either end vanish: "USB Cam (2)" with
// index 0 gives "USB-Cam-2-0". A name without letters or digits gives "camera-0".
std::string nameSerial(const std::string &friendlyName, int index) {
    std::string serial;
    bool gap = false;
    for (const char c : friendlyName) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !serial.empty()) serial += '-';
            serial += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (serial.empty()) serial = "camera";
    return serial + "-" + std::to_string(index);
}

usbsim::CameraSpec identityOf(const DeviceEntry &device, int position) {
    usbsim::CameraSpec identity;
    // Empties whatever a new CameraSpec starts with, so nothing preset passes for a property of
    // this camera.
    identity.modes.clear();
    identity.picturePath.clear();
    identity.manufacturer.clear();
    identity.deviceType = 1;
    identity.deviceName = device.friendlyName;
    identity.vid = kUnknownId;
    identity.pid = kUnknownId;
    const std::optional<DevicePathParts> parts = parseDevicePath(device.devicePath);
    if (parts) {
        identity.vid = parts->vid;
        identity.pid = parts->pid;
        if (parts->instanceIsSerial) {
            identity.serialNumber = parts->instanceId;
        } else {
            // "7&3C4D&0&0000" becomes "usb-7-3c4d-0-0000".
            std::string stable = lower(parts->instanceId);
            for (char &c : stable)
                if (c == '&') c = '-';
            identity.serialNumber = "usb-" + stable;
        }
    } else {
        // The position is used only when vfwIndex is negative. It follows the listing order, so
        // such a serial can change when other cameras come or go.
        identity.serialNumber =
            nameSerial(device.friendlyName, device.vfwIndex >= 0 ? device.vfwIndex : position);
    }
    return identity;
}

}  // namespace usbcam::dshow
