// LibrarySession.cpp - start-up, camera list and collection of the FaceCollection library.
#include "LibrarySession.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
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
        const ToolError error = libraryFailure("cannot start up the library");
        // A failed start-up may leave the camera SDK half started; the shut-down releases it.
        FaceCollection::FCUninitFaceCollection();
        throw error;
    }
}

LibrarySession::~LibrarySession() { FaceCollection::FCUninitFaceCollection(); }

std::vector<FaceCollection::USBDeviceInfo> LibrarySession::cameras() const {
    std::vector<FaceCollection::USBDeviceInfo> cameras;
    if (!FaceCollection::FCGetCurrTimeDev(cameras)) {
        throw ToolError("cannot list the cameras: the device enumeration failed");
    }
    return cameras;
}

Collection::Collection(const std::string &serialNumber, const std::string &deviceName) {
    if (FaceCollection::FCStartCollectionFaceData(serialNumber.c_str(), deviceName.c_str()) != 0) {
        throw libraryFailure("cannot start the collection");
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
