// SimControl.h - control interface of the virtual camera SDK (libusbcamsdk.so).
//
// The library behind USBCamSDK.h is a working SDK over virtual USB cameras. This header is how
// tests and tools steer it: which cameras are attached, plugging and pulling them while a
// client runs, making the next call of an operation fail, replacing answers with raw bytes,
// and reading back the calls the SDK received (once recordCalls turned that on). A client of the
// SDK never needs it.
//
// Every function here may be called from any thread; the SDK serialises them with its own
// calls. Nothing here calls the event callback synchronously: plug events are delivered on the
// SDK's event thread, as they are for a real camera.
#ifndef USBCAMSDK_SIMCONTROL_H
#define USBCAMSDK_SIMCONTROL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32) && defined(USBCAMSDK_BUILDING)
#define USBSIM_API __declspec(dllexport)
#elif defined(_WIN32)
#define USBSIM_API __declspec(dllimport)
#else
#define USBSIM_API __attribute__((visibility("default")))
#endif

namespace usbsim {

// One video mode that a virtual camera lists and accepts.
struct VideoMode {
    int formatCode = 101;                       // USB_VIDEO_FORMAT_*; sent as a signed byte
    std::uint32_t width = 640;                  // frame dimension 1
    std::uint32_t height = 480;                 // frame dimension 2
    std::vector<std::uint32_t> frameRates{30};  // listed frame rates; may be empty
};

// One virtual USB camera.
struct CameraSpec {
    std::string manufacturer = "FaceCollection";
    std::string deviceName = "Virtual Camera";
    std::string serialNumber = "VCAM0001";
    std::uint8_t deviceType = 1;
    std::uint32_t vid = 0x1d6b;
    std::uint32_t pid = 0x0102;
    std::vector<VideoMode> modes{VideoMode{}};
    std::string picturePath;  // still picture shown instead of the test scene
};

// The SDK operations, for fault injection and the record of calls.
enum class Operation {
    Init,
    SetLogToFile,
    GetDeviceCountEx,
    EnumDevices,
    Login,
    Logout,
    SetDeviceConfig,
    GetDeviceConfig,
    StartPreview,
    StopChannel,
    Capture,
    Cleanup,
};

// Name of an operation as in USBCamSDK.h ("USB_Login", ...).
USBSIM_API const char *operationName(Operation op);

// One call that the SDK received, with copies of what it was given.
struct RecordedCall {
    Operation op;
    int handle = -1;                    // login handle, or -1 for calls without one
    unsigned int command = 0;           // configuration command, the channel of StopChannel,
                                        // or autoDelete of SetLogToFile
    int intArgument = 0;                // count of EnumDevices, level of SetLogToFile
    std::string text;                   // directory of SetLogToFile
    std::vector<std::uint8_t> record;   // bytes of the main record: login input, preview
                                        // param, capture param, count condition, config input
    std::vector<std::uint8_t> payload;  // bytes that a config input pointed at
    std::vector<std::uint8_t> output;   // bytes of the output record as received (login
                                        // output, config output)
    bool inputWasNull = false;          // config input pointer was null
    long result = 0;                    // what the call returned
    unsigned int lastError = 0;         // the last error after the call
    std::thread::id thread;             // the calling thread
};

// The camera that every process sees until the devices file or reset() says otherwise.
USBSIM_API CameraSpec defaultCamera();

// Ends everything as USB_Cleanup does, then sets the attached cameras, clears injected faults,
// answer overrides and the record of calls, and sets the last error to 0. The SDK is left
// uninitialised.
USBSIM_API void reset(const std::vector<CameraSpec> &cameras);

// Attaches a camera and raises event 31 with status 1. Returns false when a camera with this
// serial number is attached already.
USBSIM_API bool plug(const CameraSpec &camera);

// Detaches the camera with this serial number and raises event 31 with status 0. Logins on it
// stay valid but their calls fail with USB_ERROR_DEVICE_UNPLUGGED. Returns false when no such
// camera is attached.
USBSIM_API bool unplug(const std::string &serialNumber);

// The cameras attached now, in enumeration order.
USBSIM_API std::vector<CameraSpec> attachedCameras();

// The device node of the attached real camera with this serial number ("/dev/video0"), or ""
// for a virtual camera and for one that is not attached. For tools that show where a camera
// is; the enumeration records stay as they are.
USBSIM_API std::string deviceNode(const std::string &serialNumber);

// Makes the next call of op fail: it returns its failure value (0, or -1 for Login,
// StartPreview and GetDeviceCountEx) and sets the last error to errorCode. With a command, only a
// config call with that command counts. Each call to failNext arms one failure; they are used in
// order.
USBSIM_API void failNext(Operation op, unsigned int errorCode, unsigned int command = 0);

// Drops every armed failure.
USBSIM_API void clearFaults();

// Makes USB_GetDeviceCountEx return this value; nullopt returns to the real count.
USBSIM_API void overrideDeviceCount(std::optional<int> count);

// Makes USB_EnumDevices copy these bytes to the start of the caller's buffer (at most
// count * 648 bytes, never more than given) instead of the real records; nullopt ends this.
USBSIM_API void overrideEnumBytes(std::optional<std::vector<std::uint8_t>> bytes);

// Makes USBCAMERA_GET_VIDEO_CAP copy these bytes to the start of the output buffer (at most
// its size) instead of the camera's modes; nullopt ends this.
USBSIM_API void overrideVideoCapBytes(std::optional<std::vector<std::uint8_t>> bytes);

// Raises an event directly: every distinct (callback, user pointer) pair registered on a live
// login gets it once, on the event thread.
USBSIM_API void raiseEvent(unsigned int event, unsigned int status);

// Blocks until every event raised so far has been delivered and its callback has returned.
USBSIM_API void waitForEvents();

// The record of calls is a test facility: it is off until a test or tool turns it on, so
// that a client running for days keeps flat memory. While on, it keeps at most capacity
// calls, the oldest dropped first. Turning it off, or on again, drops what it kept. reset()
// empties it but leaves it on or off.
inline constexpr std::size_t kDefaultCallRecordCapacity = 50000;
USBSIM_API void recordCalls(bool on, std::size_t capacity = kDefaultCallRecordCapacity);
USBSIM_API bool recordingCalls();

// Calls received while the record was on, since the last reset() or clearCalls(), in the
// order they returned (empty while it is off). USB_GetLastError and USB_GetErrorMsg are not
// recorded.
USBSIM_API std::vector<RecordedCall> calls();
USBSIM_API void clearCalls();

// Threads of the SDK that run now: the event thread and the hot-plug watcher (both from
// USB_Init to USB_Cleanup) and every preview channel. A thread counts from its creation until
// its work has ended, so the count is exact right after the call that started or ended it.
USBSIM_API int runningThreads();

}  // namespace usbsim

#endif  // USBCAMSDK_SIMCONTROL_H
