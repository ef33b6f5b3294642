// log_files.h - how the SDK log makes its directory and files: the directory with its missing
// parents, each file created when missing (mode 0600, never through a link) and opened for
// appending. The Windows build puts its own form of this header in place of this one
// (src/platform/windows/include/sdk/log_files.h).
#ifndef USBCAMSDK_SDK_LOG_FILES_H
#define USBCAMSDK_SDK_LOG_FILES_H

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/file_flags.h"

namespace usbcam {

inline void makeLogDirectories(const std::string &directory, std::error_code &error) {
    std::filesystem::create_directories(directory, error);
}

// A descriptor open for appending to path, or -1 with errno set.
inline int openLogFile(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | kOpenNoFollow | kOpenCloseOnExec,
                  0600);
}

}  // namespace usbcam

#endif  // USBCAMSDK_SDK_LOG_FILES_H
