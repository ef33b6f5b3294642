// The snapshot directory: naming the next picture file and purging the old ones.
#include <cstdio>
#include <cstring>

#include "FaceCollection/USBOperator.h"
#include "services/ComponentPath.h"
#include "services/DebugOutput.h"
#include "services/PathStyle.h"
#include "services/PortableRuntime.h"

namespace FaceCollection {
namespace {

// A picture path holds at most this many bytes, so that it fits the capture record.
constexpr size_t kPicturePathBufferSize = 260;
constexpr size_t kDebugMessageBufferSize = 256;

}  // namespace

std::string USBOperator::makeTempFacePicturePath() {
    const std::string dataDirectory = services::componentDataDirectory();
    // Only an absolute directory is purged: an empty or relative one would make the purge act
    // on a directory below the working directory.
    if (!services::isAbsolutePath(dataDirectory)) {
        return std::string();
    }
    const std::string snapshotDirectory = dataDirectory + "snapshot";
    deleteDirectory(snapshotDirectory);

    services::PortableRuntime &runtime = services::portableRuntime();
    services::DirectoryHandle handle = runtime.openDirectory(snapshotDirectory.c_str());
    if (handle == nullptr) {
        runtime.makeDirectory(snapshotDirectory.c_str());
    } else {
        runtime.closeDirectory(handle);
    }

    char buffer[kPicturePathBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const int tick = static_cast<int>(runtime.millisecondTick());
    const int length = std::snprintf(buffer, sizeof buffer, "%s%c%d.jpg", snapshotDirectory.c_str(),
                                     services::kPathSeparator, tick);
    // A path that does not fit is refused rather than cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return std::string();
    }
    return std::string(buffer);
}

void USBOperator::deleteDirectory(const std::string &dir) {
    services::PortableRuntime &runtime = services::portableRuntime();
    services::DirectoryHandle handle = runtime.openDirectory(dir.c_str());
    if (handle == nullptr) {
        return;
    }
    services::DirectoryEntry entry;
    while (runtime.findNextFile(handle, &entry) != -1) {
        const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
        if (name == "." || name == "..") {
            continue;
        }
        const std::string entryPath = dir + services::kPathSeparator + name;
        if (entry.type == services::kEntryTypeDirectory) {
            deleteDirectory(entryPath);
        } else if (runtime.deleteFile(entryPath.c_str()) == -1) {
            char message[kDebugMessageBufferSize];
            std::memset(message, 0, sizeof message);
            std::snprintf(message, sizeof message, "Failed to delete file, error code : %d.\n",
                          runtime.lastError());
            services::debugOutput(message);
        }
    }
    runtime.removeDirectory(dir.c_str());
    runtime.closeDirectory(handle);
}

}  // namespace FaceCollection
