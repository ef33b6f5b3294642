// log_files.h - the directory of the SDK log and the files in it: the directory is made with
// its missing parents and held open, and every file is made, listed, checked and deleted
// through it, never through a link (a link at the directory's own name is refused; a link in
// it is no log file). What the SDK makes is private to the user (mode 0600 on POSIX, where a
// descriptor of the directory is held: platform/posix/log_files.cpp; a protected DACL for the
// user alone on Windows, where links and junctions are told by their reparse point:
// platform/windows/log_files.cpp). An existing directory or file keeps its rules. Paths and
// names are UTF-8. Owns the directory's descriptor (POSIX). One thread at a time.
#ifndef USBCAMSDK_PLATFORM_LOG_FILES_H
#define USBCAMSDK_PLATFORM_LOG_FILES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

namespace usbcam {

// Makes each missing directory along directory; the failure is the first one.
Status makeLogDirectories(const std::string &directory);

// True when directory (UTF-8) is a directory in which this process may make files.
bool isWritableLogDirectory(const std::string &directory);

class LogDirectory {
  public:
    // The directory at path (made when missing), held open; a failure (USB_ERROR_LOG_DIRECTORY)
    // when it cannot be made or opened, is no directory, or is a link.
    static Result<std::unique_ptr<LogDirectory>> open(const std::string &path);
    ~LogDirectory();
    LogDirectory(const LogDirectory &) = delete;
    LogDirectory &operator=(const LogDirectory &) = delete;

    const std::string &path() const { return path_; }

    // A descriptor open for appending (binary) to a new file name in the directory (the caller
    // owns it); a failure (USB_ERROR_LOG_DIRECTORY) also when name exists.
    Result<int> createFile(const std::string &name);

    // The regular files in the directory with their sizes; links and everything else are
    // left out.
    struct Entry {
        std::string name;
        std::uintmax_t size = 0;
    };
    std::vector<Entry> files() const;

    // Deletes name when it is a regular file of the directory; false otherwise.
    bool removeFile(const std::string &name);

    // True while name in the directory is the file that fd is open on: false once it was
    // deleted or replaced.
    bool isOpenFile(int fd, const std::string &name) const;

    struct Impl;  // what the system holds of the directory

  private:
    LogDirectory(std::string path, std::unique_ptr<Impl> impl);
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_LOG_FILES_H
