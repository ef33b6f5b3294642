// file_paths.h - how the SDK's description files (the devices file, a camera file of
// usbcam-sim) name other files: which path is absolute, where a path's directory ends, and the
// separator that joins a directory and a name. POSIX: '/'. Windows: '\' (and '/', which the
// system takes too), and a path is absolute with a drive ("C:\...") or a leading separator.
// Also where a user of this system reads the format of those files.
#ifndef USBCAMSDK_PLATFORM_FILE_PATHS_H
#define USBCAMSDK_PLATFORM_FILE_PATHS_H

#include <string>

namespace usbcam {

#ifdef _WIN32
inline constexpr char kFileSeparator = '\\';
inline constexpr const char *kFileSeparators = "\\/";
inline bool isAbsoluteFilePath(const std::string &path) {
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
    const bool drive = path.size() >= 3 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive && (path[2] == '\\' || path[2] == '/');
}
// Where a user reads the format of devices files and camera files, for messages about them.
inline constexpr const char *kFileFormatReference =
    "the \"Devices file\" part of usbcamsdk\\README.md";
#else
inline constexpr char kFileSeparator = '/';
inline constexpr const char *kFileSeparators = "/";
inline bool isAbsoluteFilePath(const std::string &path) { return !path.empty() && path[0] == '/'; }
inline constexpr const char *kFileFormatReference = "usbcamsdk-devices(5)";
#endif

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_FILE_PATHS_H
