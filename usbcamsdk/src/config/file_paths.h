// file_paths.h - how the SDK's description files (the devices file, a camera file of
// usbcam-sim) name other files: which path is absolute, where a path's directory ends, and the
// separator that joins a directory and a name. POSIX: '/'. Windows: '\' (and '/', which the
// system takes too), and a path is absolute with a drive ("C:\...") or a leading separator.
#ifndef USBCAMSDK_FILE_PATHS_H
#define USBCAMSDK_FILE_PATHS_H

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
#else
inline constexpr char kFileSeparator = '/';
inline constexpr const char *kFileSeparators = "/";
inline bool isAbsoluteFilePath(const std::string &path) { return !path.empty() && path[0] == '/'; }
#endif

}  // namespace usbcam

#endif  // USBCAMSDK_FILE_PATHS_H
