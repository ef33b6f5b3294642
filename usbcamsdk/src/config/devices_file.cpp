// devices_file.cpp - reading the devices file named by USBCAMSIM_DEVICES.
#include "config/devices_file.h"

#include <cstdlib>

#include "base/whole_file.h"
#include "config/camera_spec_json.h"
#include "platform/file_paths.h"

namespace usbcam {

// Cuts at the last separator and drops it, so "conf/cams.json" gives "conf"; the separator stays
// only when the first and last one coincide in an absolute path, as in "/cams.json", which gives
// "/".
std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of(kFileSeparators);
    if (slash == std::string::npos) return "";
    // The root keeps its separator: "/" on POSIX, "C:\\" or "\\" on Windows.
    if (isAbsoluteFilePath(path) && slash == path.find_first_of(kFileSeparators))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

DevicesFileResult readDevicesFile(const std::string &path) {
    const Result<std::string> text = readWholeFile(path, kMaxDescriptionFileBytes);
    if (!text.ok()) {
        return Status::failure(
            USB_ERROR_DEVICES_FILE,
            "usbcamsdk: " + path + ": cannot read the devices file: " + text.message());
    }
    ParsedCameras parsed = parseDevicesText(*text, directoryOf(path));
    if (parsed.error) {
        return Status::failure(USB_ERROR_DEVICES_FILE,
                               "usbcamsdk: " + parsed.error->describe(path) +
                                   " (the format: " + kFileFormatReference + ")");
    }
    // The move is spelled out because a member of a local variable is not moved implicitly on
    // return; without it the camera list would be copied.
    return std::move(parsed.cameras);
}

DevicesFileResult startingCameras() {
    const char *path = std::getenv(kDevicesFileVariable);
    // The null test has to come first: getenv gives null for an unset variable, which must not be
    // dereferenced.
    if (path == nullptr || *path == '\0')
        return std::vector<usbsim::CameraSpec>{usbsim::defaultCamera()};
    // A file that was named but cannot be used is a failure; the default camera does not step in
    // for it.
    return readDevicesFile(path);
}

}  // namespace usbcam
