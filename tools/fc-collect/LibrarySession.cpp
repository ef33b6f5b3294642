// LibrarySession.cpp - start-up, camera list and collection of the FaceCollection library.
#include "LibrarySession.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ToolError.h"

namespace fccollect {
namespace {

// The machine information that the library asks for: this host's name.
FaceCollection::struFaceCollectionMachineInfo machineInfo() {
    FaceCollection::struFaceCollectionMachineInfo info{};
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        const size_t length = std::min(std::strlen(host), sizeof info.szMachineName - 1);
        std::memcpy(info.szMachineName, host, length);
    }
    return info;
}

}  // namespace

LibrarySession::LibrarySession(FaceCollection::FCPictureCallBack onPicture,
                               FaceCollection::FCEventCallBack onEvent, void *user, HWND window) {
    if (FaceCollection::FCInitFaceCollection(machineInfo(), onPicture, onEvent, user, window) !=
        0) {
        const char *devicesFile = std::getenv("USBCAMSIM_DEVICES");
        const ToolError error = libraryFailure(
            "cannot start up the library",
            devicesFile != nullptr && *devicesFile != '\0'
                ? std::string("the camera SDK could not list the devices: is the devices file ") +
                      devicesFile + " valid?"
                : std::string());
        // A failed start-up may leave the camera SDK half started; the shut-down releases it.
        FaceCollection::FCUninitFaceCollection();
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
    if (!FaceCollection::FCGetCurrTimeDev(cameras)) {
        throw ToolError("cannot list the cameras: the device enumeration failed");
    }
    return cameras;
}

Collection::Collection(const std::string &serialNumber, const std::string &deviceName) {
    if (FaceCollection::FCStartCollectionFaceData(serialNumber.c_str(), deviceName.c_str()) != 0) {
        const unsigned int code = FaceCollection::FCGetLastError();
        std::string cause;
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
            default:
                break;
        }
        throw ToolError("cannot start the collection", code, cause);
    }
}

Collection::~Collection() {
    if (FaceCollection::FCIsCollectingFaceData()) FaceCollection::FCStopCollectionFaceData();
}

void Collection::capture(int pictureNumber) {
    if (FaceCollection::FCCapturePicture() != 0) {
        throw libraryFailure("cannot take picture " + std::to_string(pictureNumber));
    }
}

}  // namespace fccollect
