// dshow_api.h - every DirectShow call the back end makes, behind two small interfaces.
//
// The back end's logic (identity, modes, format choice, frames, faults, enumeration) talks to
// DirectShow only through DshowSystem and CaptureDevice, in plain C++ types, so that it can be
// tested with recorded answers. The COM implementation (com_system.cpp, Windows only) makes
// every COM call on a thread of its own in the multithreaded apartment.
#ifndef USBCAMSDK_DSHOW_API_H
#define USBCAMSDK_DSHOW_API_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace usbcam::dshow {

// An HRESULT: negative for failure.
using Hresult = std::int32_t;
inline constexpr bool failed(Hresult hr) { return hr < 0; }

// HRESULTs the back end tells apart (the values of the Windows headers).
inline constexpr Hresult kOk = 0;
inline constexpr Hresult kFail = static_cast<Hresult>(0x80004005);          // E_FAIL
inline constexpr Hresult kOutOfMemory = static_cast<Hresult>(0x8007000E);   // E_OUTOFMEMORY
inline constexpr Hresult kInvalidArg = static_cast<Hresult>(0x80070057);    // E_INVALIDARG
inline constexpr Hresult kAccessDenied = static_cast<Hresult>(0x80070005);  // E_ACCESSDENIED
inline constexpr Hresult fromWin32(std::uint32_t error) {
    return static_cast<Hresult>((error & 0xFFFFu) | 0x80070000u);
}
inline constexpr Hresult kFileNotFound = fromWin32(2);          // ERROR_FILE_NOT_FOUND
inline constexpr Hresult kSharingViolation = fromWin32(32);     // ERROR_SHARING_VIOLATION
inline constexpr Hresult kGenFailure = fromWin32(31);           // ERROR_GEN_FAILURE
inline constexpr Hresult kDevNotExist = fromWin32(55);          // ERROR_DEV_NOT_EXIST
inline constexpr Hresult kBusy = fromWin32(170);                // ERROR_BUSY
inline constexpr Hresult kNotConnected = fromWin32(1167);       // ERROR_DEVICE_NOT_CONNECTED
inline constexpr Hresult kNoSystemResources = fromWin32(1450);  // ERROR_NO_SYSTEM_RESOURCES
inline constexpr Hresult kDeviceRemoved = fromWin32(1617);      // ERROR_DEVICE_REMOVED
inline constexpr Hresult kDeviceInUse = fromWin32(2404);        // ERROR_DEVICE_IN_USE
inline constexpr Hresult kTypeNotAccepted =
    static_cast<Hresult>(0x8004022A);  // VFW_E_TYPE_NOT_ACCEPTED
inline constexpr Hresult kInvalidMediaType =
    static_cast<Hresult>(0x80040200);  // VFW_E_INVALIDMEDIATYPE
inline constexpr Hresult kNoCaptureHardware =
    static_cast<Hresult>(0x80040275);  // VFW_E_NO_CAPTURE_HARDWARE

// Graph events the back end reacts to (EC_* of evcode.h).
inline constexpr long kEventErrorAbort = 0x03;          // EC_ERRORABORT: param1 an HRESULT
inline constexpr long kEventStreamErrorStopped = 0x06;  // EC_STREAM_ERROR_STOPPED
inline constexpr long kEventDeviceLost = 0x1F;          // EC_DEVICE_LOST: param2 0 removed

// The subtypes of a capture pin's media types that the back end can stream.
enum class Subtype { Other, Mjpeg, Yuy2, Rgb24 };

// One entry of IAMStreamConfig::GetStreamCaps with a VIDEOINFOHEADER format.
struct CapsEntry {
    int index = 0;  // position for GetStreamCaps
    Subtype subtype = Subtype::Other;
    std::int32_t width = 0;
    std::int32_t height = 0;  // biHeight: for RGB, positive is a bottom-up DIB
    std::uint16_t bitCount = 0;
    std::int64_t averageInterval = 0;  // AvgTimePerFrame, 100 ns units; 0 when not set
    std::int64_t minInterval = 0;      // VIDEO_STREAM_CONFIG_CAPS.MinFrameInterval
    std::int64_t maxInterval = 0;      // VIDEO_STREAM_CONFIG_CAPS.MaxFrameInterval
};

// One moniker of CLSID_VideoInputDeviceCategory.
struct DeviceEntry {
    std::string friendlyName;  // FriendlyName, UTF-8
    std::string devicePath;    // DevicePath, empty when the moniker has none (Wine)
    std::string monikerName;   // the moniker's display name: how the device is bound again
    int vfwIndex = -1;         // VFWIndex of a Video for Windows device, -1 when none
};

// A graph event (IMediaEvent::GetEvent).
struct GraphEvent {
    long code = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
};

// Receives each sample of a running stream, on a streaming thread of DirectShow's.
using SampleSink = std::function<void(const unsigned char *bytes, std::size_t size)>;

// One bound capture filter. Not thread-safe by itself: one caller at a time.
class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;
    // The capture pin's stream capabilities, in GetStreamCaps order.
    virtual Hresult streamCaps(std::vector<CapsEntry> &caps) = 0;
    // IAMStreamConfig::SetFormat with the caps entry's media type; a non-zero interval
    // replaces its AvgTimePerFrame.
    virtual Hresult setFormat(const CapsEntry &format, std::int64_t interval) = 0;
    // IAMStreamConfig::GetFormat.
    virtual Hresult currentFormat(CapsEntry &format) = 0;
    // Connects the capture pin to a sink taking the set format as it is (no converter in
    // between) and runs the graph; sink receives every sample until stop().
    virtual Hresult run(SampleSink sink) = 0;
    // Takes the next graph event without waiting; false when there is none.
    virtual bool nextEvent(GraphEvent &event) = 0;
    // Stops the graph and lets go of the sink. Idempotent.
    virtual void stop() = 0;
};

// The system device enumerator and the monikers of video input devices.
class DshowSystem {
  public:
    virtual ~DshowSystem() = default;
    // The video input devices, in the enumerator's order. S_FALSE (1) with none.
    virtual Hresult listDevices(std::vector<DeviceEntry> &devices) = 0;
    // Binds the device with this moniker display name to its capture filter.
    virtual Hresult bind(const std::string &monikerName,
                         std::unique_ptr<CaptureDevice> &device) = 0;
};

// The system's DirectShow (Windows only): every call on an MTA thread of the back end's own.
std::shared_ptr<DshowSystem> systemDshow();

// Environment variable of the back end: "0" turns real cameras off.
inline constexpr const char *kDshowVariable = "USBCAMSDK_DSHOW";

// False when USBCAMSDK_DSHOW is "0".
bool dshowCamerasEnabled();

}  // namespace usbcam::dshow

#endif
