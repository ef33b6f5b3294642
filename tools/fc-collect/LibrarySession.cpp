// LibrarySession.cpp - start-up, camera list and collection of the FaceCollection library.
#include "LibrarySession.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HostSystem.h"
#include "ToolError.h"
#include "usbcamsdk/USBCamSDK.h"

namespace fccollect {
namespace {

// The machine information that the library asks for: this host's name.
FaceCollection::struFaceCollectionMachineInfo machineInfo() {
    // The zeroed struct and the limit of one less than the field's size together keep the name
    // terminated: memcpy adds no terminator itself. In a field of 16 bytes, a name of 20
    // characters would be cut to 15 and followed by a zero.
    FaceCollection::struFaceCollectionMachineInfo info{};
    const std::string host = hostName();
    const size_t length = std::min(host.size(), sizeof info.szMachineName - 1);
    std::memcpy(info.szMachineName, host.data(), length);
    return info;
}

}  // namespace

std::string cameraSdkCause(const std::string &serialNumber, unsigned int libraryCode) {
    // Fetched before any text is built, since it describes the most recent failure and a later SDK
    // call could replace it.
    const unsigned int sdkCode = USB_GetLastError();
    const std::string camera = "camera " + serialNumber;
    std::string cause;
    // Each case that sets a cause goes on to the common ending, which adds the SDK's code and
    // text. An empty return means that the SDK explains nothing, and the caller falls back on its
    // own words or on the library code alone.
    switch (sdkCode) {
        case USB_ERROR_DEVICE_BUSY:
            cause = camera + " is in use by another program (close it and try again)";
            break;
        case USB_ERROR_PERMISSION_DENIED:
            cause = "no permission to open " + camera +
                    " (add the user to the video group and log in again)";
            break;
        case USB_ERROR_NO_BANDWIDTH:
            cause = "not enough USB bandwidth for " + camera +
                    ", also at its smaller MJPEG modes (move other cameras to another USB "
                    "controller)";
            break;
        case USB_ERROR_NO_FRAME:
            cause = camera + " sent no picture in time (it may be stalled: plug it in again)";
            break;
        case USB_ERROR_DEVICE_FAILED:
            cause = "the driver of " + camera +
                    " refused the request (plug the camera in again; the camera SDK's log says "
                    "which request)";
            break;
        case USB_ERROR_UNSUPPORTED_VIDEO_MODE:
            // The library tried the default mode and then the camera's own first listed one;
            // a camera that lists any mode takes its first one, so none was listed.
            if (libraryCode != FaceCollection::FC_ERR_VIDEO_MODE) return "";
            cause = camera + " offers no format that can be used (MJPEG or YUYV)";
            break;
        default:
            return "";
    }
    // The message may be null, and adding a null pointer to a std::string is undefined, so it is
    // replaced by "".
    const char *text = USB_GetErrorMsg(sdkCode);
    return cause + "; camera SDK error " + std::to_string(sdkCode) + ": " +
           (text != nullptr ? text : "");
}

LibrarySession::LibrarySession(FaceCollection::FCPictureCallBack onPicture,
                               FaceCollection::FCEventCallBack onEvent, void *user, HWND window) {
    if (FaceCollection::FCInitFaceCollection(machineInfo(), onPicture, onEvent, user, window) !=
        0) {
        // The devices file is mentioned only when the variable is set and not empty; otherwise the
        // cause is passed on as an empty string.
        const char *devicesFile = std::getenv("USBCAMSIM_DEVICES");
        // The error is built before the shut-down below, so whatever it asks the library still
        // concerns the failed start-up.
        const ToolError error = libraryFailure(
            "cannot start up the library",
            devicesFile != nullptr && *devicesFile != '\0'
                ? std::string("the camera SDK could not list the devices: is the devices file ") +
                      devicesFile + " valid?"
                : std::string());
        // A failed start-up may leave the camera SDK half started; the shut-down releases it.
        FaceCollection::FCUninitFaceCollection();
        // A constructor that throws gets no destructor call, so the shut-down just above is the
        // only one for this attempt.
        throw error;
    }
}

// Nothing may leave a destructor: the library's shut-down is not expected to throw, but the
// process must not end here if it does.
LibrarySession::~LibrarySession() {
    try {
        FaceCollection::FCUninitFaceCollection();
    } catch (...) {
    }
}

std::vector<FaceCollection::USBDeviceInfo> LibrarySession::cameras() const {
    std::vector<FaceCollection::USBDeviceInfo> cameras;
    // This call reports success as true, unlike the calls in this file that return 0 for it. An
    // empty list is a success: it means that no camera is attached.
    if (!FaceCollection::FCGetCurrTimeDev(cameras)) {
        throw ToolError("cannot list the cameras: the device enumeration failed");
    }
    return cameras;
}

// The serial number is kept because capture needs it to word its failures. When the start fails
// the constructor throws and the destructor does not run, so no stop is sent for a collection that
// never began.
Collection::Collection(const std::string &serialNumber, const std::string &deviceName)
    : serialNumber_(serialNumber) {
    if (FaceCollection::FCStartCollectionFaceData(serialNumber.c_str(), deviceName.c_str()) != 0) {
        const unsigned int code = FaceCollection::FCGetLastError();
        std::string cause = cameraSdkCause(serialNumber, code);
        // The SDK's cause wins because it is the more exact one. If the start fails with
        // FC_ERR_CANNOT_START while the SDK says USB_ERROR_DEVICE_BUSY, the user reads that the
        // camera is in use, not that the log-in failed. The switch is used only when the SDK had
        // nothing to say.
        if (cause.empty()) {
            switch (code) {
                case FaceCollection::FC_ERR_CANNOT_START:
                    cause = "no camera is logged in: the library could not log in to camera " +
                            serialNumber + " (the camera SDK's log says why)";
                    break;
                case FaceCollection::FC_ERR_PREVIEW:
                    cause = "the camera SDK could not start the preview of camera " + serialNumber;
                    break;
                case FaceCollection::FC_ERR_VIDEO_MODE:
                    cause = "camera " + serialNumber +
                            " refused the video mode (the default one and its own first one)";
                    break;
                // For other codes the cause stays empty and the error carries the library's code
                // alone.
                default:
                    break;
            }
        }
        throw ToolError("cannot start the collection", code, cause);
    }
}

Collection::~Collection() {
    // Asks first, so that a collection that has already ended is not stopped a second time.
    if (FaceCollection::FCIsCollectingFaceData()) FaceCollection::FCStopCollectionFaceData();
}

// pictureNumber serves only the error text; the library is not told it. Unlike the constructor,
// this adds no wording of its own when cameraSdkCause returns an empty string.
void Collection::capture(int pictureNumber) {
    if (FaceCollection::FCCapturePicture() != 0) {
        const unsigned int code = FaceCollection::FCGetLastError();
        throw ToolError("cannot take picture " + std::to_string(pictureNumber), code,
                        cameraSdkCause(serialNumber_, code));
    }
}

}  // namespace fccollect
