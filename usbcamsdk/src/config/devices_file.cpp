// devices_file.cpp - reading the devices file named by USBCAMSIM_DEVICES.
#include "config/devices_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/file_flags.h"
#include "config/camera_spec_json.h"
#include "config/file_paths.h"
#include "fc/common/file_descriptor.h"

namespace usbcam {

bool readWholeFile(const std::string &path, std::string &text, std::size_t maxBytes) {
    // Non-blocking, so that a FIFO or a device in the file's place cannot stall the reader.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | kOpenNonBlocking | kOpenCloseOnExec));
    if (fd.get() < 0) return false;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        errno = EFBIG;
        return false;
    }
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            // The file may have grown since fstat: read on, within the cap.
            if (content.size() >= maxBytes) {
                char probe;
                const ssize_t more = ::read(fd.get(), &probe, 1);
                if (more > 0) {
                    errno = EFBIG;
                    return false;
                }
                if (more < 0 && errno == EINTR) continue;
                if (more < 0) return false;
                break;
            }
            content.resize(std::min(maxBytes, content.size() + 4096));
        }
        const ssize_t got = ::read(fd.get(), &content[filled], content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    text = std::move(content);
    return true;
}

std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of(kFileSeparators);
    if (slash == std::string::npos) return "";
    // The root keeps its separator: "/" on POSIX, "C:\\" or "\\" on Windows.
    if (isAbsoluteFilePath(path) && slash == path.find_first_of(kFileSeparators))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

DevicesFileResult readDevicesFile(const std::string &path) {
    DevicesFileResult result;
    std::string text;
    errno = 0;
    if (!readWholeFile(path, text, kMaxDescriptionFileBytes)) {
        const int error = errno;
        result.error = "usbcamsdk: " + path + ": cannot read the devices file: " +
                       (error != 0 ? std::strerror(error) : "read error");
        return result;
    }
    ParsedCameras parsed = parseDevicesText(text, directoryOf(path));
    if (parsed.error) {
        result.error = "usbcamsdk: " + parsed.error->describe(path) +
                       " (the format: " + kFileFormatReference + ")";
        return result;
    }
    result.cameras = std::move(parsed.cameras);
    return result;
}

DevicesFileResult startingCameras() {
    const char *path = std::getenv(kDevicesFileVariable);
    if (path == nullptr || *path == '\0') return DevicesFileResult{{usbsim::defaultCamera()}, {}};
    return readDevicesFile(path);
}

}  // namespace usbcam
