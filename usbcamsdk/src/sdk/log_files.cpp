// log_files.cpp - the SDK log's directory and files on POSIX.
#include "sdk/log_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_flags.h"

namespace usbcam {

// Makes the log's directories and opens its files on POSIX, reporting file system failures through
// an error code, false or -1.
void makeLogDirectories(const std::string &directory, std::error_code &error) {
    std::filesystem::create_directories(directory, error);
}

bool isWritableLogDirectory(const std::string &directory) {
    std::error_code error;
    // Making a file in a directory takes both write and search permission.
    return std::filesystem::is_directory(directory, error) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

int openLogFile(const std::string &path) {
    // The mode applies only when the file is created.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | kOpenNoFollow | kOpenCloseOnExec,
                  0600);
}

}  // namespace usbcam
