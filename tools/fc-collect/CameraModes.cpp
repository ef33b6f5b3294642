// CameraModes.cpp - asking the camera SDK for a camera's modes.
#include "CameraModes.h"

#include <usbcamsdk/USBCamSDK.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "HostSystem.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// Asks the camera SDK for the video modes of one attached camera, and selects, matches and prints
// such modes. cameraModes drives the SDK part: it looks up the camera's enumeration record, logs
// in with the ids from it, queries the capabilities and converts the records into CameraMode
// values, while a guard object ends the login on every way out. The remaining functions make no
// SDK call; they work on the resulting list or on a ModeRequest, and preferMode passes its request
// on through the process environment.
constexpr int kMaxDevices = 64;
constexpr size_t kMaxModes = 64;

// A login of the tool's own, logged out when it goes.
class SdkLogin {
  public:
    explicit SdkLogin(int handle) : handle_(handle) {}
    ~SdkLogin() { USB_Logout(handle_); }
    SdkLogin(const SdkLogin &) = delete;
    SdkLogin &operator=(const SdkLogin &) = delete;
    int handle() const { return handle_; }

  private:
    int handle_;
};

// Reads the error code before anything else, so that no later SDK call can replace it. A code
// without a message text yields the number alone.
ToolError sdkFailure(const std::string &doing) {
    const unsigned int code = USB_GetLastError();
    const char *text = USB_GetErrorMsg(code);
    return ToolError(doing + ": camera SDK error " + std::to_string(code) +
                     (text != nullptr ? std::string(", ") + text : std::string()));
}

// The enumeration record of the attached camera with this serial number.
USB_DEVICE_INFO findDevice(const std::string &serialNumber) {
    USB_DEVICE_COUNT_COND condition{};
    condition.byVideoOnly = 1;
    condition.byAttachedOnly = 1;
    // The cap keeps the request within the array allocated below: a count of 70 becomes 64. A
    // count of zero or less skips both the enumeration and the search, and ends in the "not
    // attached" error.
    const int count = std::min(USB_GetDeviceCountEx(&condition), kMaxDevices);
    auto devices = std::make_unique<USB_DEVICE_INFO[]>(kMaxDevices);
    if (count > 0 && USB_EnumDevices(count, devices.get()) == 0) {
        throw sdkFailure("cannot list the modes of camera " + serialNumber);
    }
    for (int i = 0; i < count; ++i) {
        const USB_DEVICE_INFO &device = devices[i];
        // strnlen stops at the end of the field, so a serial number that fills it without a
        // terminating zero is still read within bounds.
        const std::string serial(device.szSerialNumber,
                                 strnlen(device.szSerialNumber, sizeof device.szSerialNumber));
        if (serial == serialNumber) return device;
    }
    throw ToolError("cannot list the modes of camera " + serialNumber + ": it is not attached");
}

}  // namespace

std::vector<CameraMode> cameraModes(const std::string &serialNumber) {
    const USB_DEVICE_INFO device = findDevice(serialNumber);
    USB_LOGIN_INPUT_INFO input;
    std::memset(&input, 0, sizeof input);
    input.dwSize = sizeof input;
    input.dwTimeout = 5000;
    input.dwVID = device.dwVID;
    input.dwPID = device.dwPID;
    // Copies at most one byte less than the field holds; the memset above left the last byte zero,
    // so the text stays terminated.
    std::strncpy(input.szSerialNumber, serialNumber.c_str(), sizeof input.szSerialNumber - 1);
    input.byLoginMode = 1;
    USB_LOGIN_OUTPUT_INFO output;
    std::memset(&output, 0, sizeof output);
    output.dwSize = sizeof output;
    const int handle = USB_Login(&input, &output);
    // The guard is created only after this check, so a failed login is never logged out.
    if (handle < 0) throw sdkFailure("cannot list the modes of camera " + serialNumber);
    const SdkLogin login(handle);

    // make_unique zeroes the records, and the loop below relies on it: if the SDK fills three, the
    // fourth still has a frame rate count of 0 and ends the list.
    auto records = std::make_unique<USB_VIDEO_CAP[]>(kMaxModes);
    USB_CONFIG_OUTPUT_INFO answer;
    std::memset(&answer, 0, sizeof answer);
    answer.lpOutBuffer = records.get();
    answer.dwOutBufferSize = static_cast<unsigned int>(sizeof(USB_VIDEO_CAP) * kMaxModes);
    if (USB_GetDeviceConfig(login.handle(), USBCAMERA_GET_VIDEO_CAP, nullptr, &answer) == 0) {
        // The error is built before the stack unwinds, so its code is read before the guard's
        // logout runs.
        throw sdkFailure("cannot list the modes of camera " + serialNumber);
    }
    std::vector<CameraMode> modes;
    for (size_t i = 0; i < kMaxModes && records[i].iFrameRateCount > 0; ++i) {
        const USB_VIDEO_CAP &record = records[i];
        CameraMode mode{record.byFormatType, record.dwWidth, record.dwHeight, {}};
        // Limits how many rates are copied: a count of 40 is read as 32. The loop condition
        // already ensures at least one.
        const int rates = std::min(record.iFrameRateCount, 32);
        mode.frameRates.assign(record.dwFrameRate, record.dwFrameRate + rates);
        modes.push_back(std::move(mode));
    }
    return modes;
}

std::optional<size_t> collectionMode(const std::vector<CameraMode> &modes,
                                     const std::string &deviceName) {
    if (modes.empty()) return std::nullopt;
    const bool uvc = deviceName == "UVC Camera";
    const CameraMode wanted{
        uvc ? USB_VIDEO_FORMAT_YUY2 : USB_VIDEO_FORMAT_MJPEG, uvc ? 576u : 1280u, 720u, {25}};
    // Format, size and rate must all fit: an MJPEG 1280x720 mode that lists only 30 is passed
    // over.
    for (size_t i = 0; i < modes.size(); ++i) {
        const CameraMode &mode = modes[i];
        const auto &rates = mode.frameRates;
        if (mode.format == wanted.format && mode.width == wanted.width &&
            mode.height == wanted.height &&
            std::find(rates.begin(), rates.end(), 25u) != rates.end())
            return i;
    }
    // Index 0 is valid here because an empty list returned early.
    return 0;
}

void preferMode(const ModeRequest &request) {
    // Builds "yuy2:640x480" from a format and a size, "yuy2" from a format alone and "640x480"
    // from a size alone. The height is read whenever a width is set, so the two must be given
    // together.
    std::string value = request.format.value_or("");
    if (request.width) {
        value += (value.empty() ? "" : ":") + std::to_string(*request.width) + "x" +
                 std::to_string(*request.height);
    }
    setEnvironment("USBCAMSDK_MODE", value);
}

bool matches(const CameraMode &mode, const ModeRequest &request) {
    // Anything but exactly "yuy2" maps to MJPEG, even an absent format; that does no harm, as the
    // format is compared only when one was requested.
    const int format = request.format == std::optional<std::string>("yuy2")
                           ? USB_VIDEO_FORMAT_YUY2
                           : USB_VIDEO_FORMAT_MJPEG;
    return (!request.format || mode.format == format) &&
           (!request.width || (mode.width == *request.width && mode.height == *request.height));
}

std::string formatName(int format) {
    if (format == USB_VIDEO_FORMAT_MJPEG) return "MJPEG";
    if (format == USB_VIDEO_FORMAT_YUY2) return "YUY2";
    return std::to_string(format);
}

std::string sizesText(const std::vector<CameraMode> &modes) {
    std::vector<std::string> sizes;
    for (const CameraMode &mode : modes) {
        const std::string size = std::to_string(mode.width) + "x" + std::to_string(mode.height);
        // Modes that differ only in format or rates share one entry, placed where the size first
        // appeared.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    std::string text;
    for (const std::string &size : sizes) text += (text.empty() ? "" : ", ") + size;
    return text.empty() ? "none" : text;
}

}  // namespace fccollect
