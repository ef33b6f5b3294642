// The picture capture: the camera SDK writes a JPEG file, the client's callback gets its path.
#include <chrono>
#include <cstring>
#include <memory>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"
#include "fc/common/component_path.h"
#include "fc/common/path_style.h"
#include "services/DirectoryLock.h"
#include "services/PortableRuntime.h"

namespace FaceCollection {
namespace {

constexpr unsigned int kPictureBufferSize = 400 * 1024;
constexpr unsigned int kPauseAfterSnapshotMs = 100;
// How long a capture waits for another process's capture on the same data directory.
constexpr std::chrono::milliseconds kCaptureLockWait{10000};

}  // namespace

int USBOperator::capturePicture() {
    if (!m_bCollecting) {
        m_uLastError = FC_ERR_NOT_COLLECTING;
        return -1;
    }
    // Held from the purge until the callback has returned, so that another process's purge
    // cannot delete this picture before the client has it.
    const std::string dataDirectory = services::componentDataDirectory();
    const services::DirectoryLock lock(
        dataDirectory.empty() ? std::string() : dataDirectory + "snapshot.lock", kCaptureLockWait);
    if (lock.state() == services::DirectoryLock::State::TimedOut) {
        FC_LOG_ERROR("Another process kept the snapshot directory busy; no picture is taken.");
        m_uLastError = FC_ERR_PICTURE_PATH;
        return -1;
    }
    // Without the lock another process's purge could delete this picture: no picture is taken.
    // (Without a data directory there is nothing to lock, and the steps below fail on their own.)
    if (lock.state() == services::DirectoryLock::State::Unavailable && !dataDirectory.empty()) {
        FC_LOG_ERROR(
            "The capture lock %ssnapshot.lock cannot be taken, error code : %d; no picture is "
            "taken.",
            dataDirectory.c_str(), lock.error());
        m_uLastError = FC_ERR_PICTURE_PATH;
        return -1;
    }
    // The camera SDK and the client take the path in the form of the C interfaces (on
    // Windows the active code page); the data directory service chose a directory that has it.
    std::string path;
    if (!services::interfacePath(makeTempFacePicturePath(), &path) || path.empty() ||
        path.size() >= sizeof USB_CAPTURE_PARAM{}.szFilePath) {
        FC_LOG_ERROR("Failed to make temp face picture path.");
        m_uLastError = FC_ERR_PICTURE_PATH;
        return -1;
    }

    std::unique_ptr<unsigned char[]> picture(new unsigned char[kPictureBufferSize]);
    USB_CAPTURE_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwType = 0;
    param.pBuffer = picture.get();
    param.dwBufferSize = kPictureBufferSize;
    // makeTempFacePicturePath never returns more than 259 bytes, so the zero fill keeps the
    // terminator inside the path area.
    std::memcpy(param.szFilePath, path.data(), path.size());

    if (USB_Capture(m_iHandle, &param) == 0) {
        FC_LOG_ERROR("Failed to invoke USB_Snapshot, error code : %d.",
                     static_cast<int>(USB_GetLastError()));
        m_uLastError = FC_ERR_SNAPSHOT;
        return -1;
    }
    services::portableRuntime().sleepMilliseconds(kPauseAfterSnapshotMs);
    if (m_pfnPictureCallBack != nullptr) {
        // The callback's result is ignored, and so is an exception of the client's: none
        // leaves the export.
        try {
            m_pfnPictureCallBack(path.c_str(), static_cast<int>(path.size()), m_pUser.load());
        } catch (...) {
            FC_LOG_ERROR("The picture callback threw an exception; it is ignored.");
        }
    }
    m_uLastError = FC_OK;
    return 0;
}

}  // namespace FaceCollection
