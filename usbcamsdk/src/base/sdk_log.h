// sdk_log.h - the SDK's own log file, switched on by USB_SetLogToFile.
#ifndef USBCAMSDK_SDK_LOG_H
#define USBCAMSDK_SDK_LOG_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace usbcam {

class LogDirectory;  // base/log_files.h

// Log levels, as USB_SetLogToFile numbers them.
enum LogLevel { kLogError = 1, kLogWarning = 2, kLogInfo = 3, kLogDebug = 4 };

// One log file "usbcamsdk-<date>-<time>-<pid>-<n>.log" (mode 0600) in a directory; each write
// is one line with the local time and level, flushed at once, its text cut at 1 KiB and its
// control characters written as "\xHH" (so no text can start a forged line). A file that
// reaches kMaxFileBytes, or that is no longer the file at its name (deleted, replaced), is
// followed by a new one, and the SDK's log files in the directory are kept within kKeptFiles
// and kMaxTotalBytes by deleting the oldest. The directory is held open and its files are
// reached only through it (log_files.h): a link at its name is refused, links in it are no log
// files, and nothing is written or deleted outside it. Closed until open() succeeds. Thread-safe; a
// leaf lock, so any thread may write, including the SDK's own threads.
class SdkLog {
  public:
    // Defined where LogDirectory is complete (sdk_log.cpp). Not copyable (its mutex).
    SdkLog();
    ~SdkLog();

    // Makes the directory when missing and opens a new file in it, replacing the file open so
    // far; a directory that is a link is refused. Older log files of the SDK in that directory
    // beyond the bounds are deleted (with or without autoDelete: the bounds always hold). Returns 0
    // or USB_ERROR_LOG_DIRECTORY.
    unsigned int open(int level, const std::string &directory, bool autoDelete);
    void close();

    // Writes a line when the log is open at level or above.
    void write(LogLevel level, const std::string &text);

    // Path of the open file, empty when closed.
    std::string path() const;

    static constexpr std::size_t kKeptFiles = 10;
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxTotalBytes = kKeptFiles * kMaxFileBytes;
    static constexpr std::size_t kMaxTextBytes = 1024;

  private:
    // Opens a new file in directory_ (mutex_ held); false when it cannot be made.
    bool openNewFile();

    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<LogDirectory> directory_;
    std::string name_;  // of the open file in directory_
    std::string path_;
    std::size_t fileBytes_ = 0;
    int level_ = 0;
};

}  // namespace usbcam

#endif
