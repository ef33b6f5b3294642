// log_files.h - how the SDK log makes its directory and files: the directory with its missing
// parents, each file created when missing and opened for appending, private to the user (mode
// 0600 and 0700 on POSIX, never through a link: sdk/log_files.cpp; a protected DACL for the
// user alone on Windows: platform/windows/log_files.cpp). An existing directory or file keeps
// its rules. Paths are UTF-8. Any thread.
#ifndef USBCAMSDK_SDK_LOG_FILES_H
#define USBCAMSDK_SDK_LOG_FILES_H

#include <string>
#include <system_error>

namespace usbcam {

// Makes each missing directory along directory; error is the first failure, else cleared.
void makeLogDirectories(const std::string &directory, std::error_code &error);

// True when directory is a directory in which this process may make files.
bool isWritableLogDirectory(const std::string &directory);

// A descriptor open for appending to path (binary), or -1.
int openLogFile(const std::string &path);

}  // namespace usbcam

#endif  // USBCAMSDK_SDK_LOG_FILES_H
