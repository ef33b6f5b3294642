// sdk_log.h - the SDK's own log file, switched on by USB_SetLogToFile.
#ifndef USBCAMSDK_SDK_LOG_H
#define USBCAMSDK_SDK_LOG_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace usbcam {

// Log levels, as USB_SetLogToFile numbers them.
enum LogLevel { kLogError = 1, kLogWarning = 2, kLogInfo = 3, kLogDebug = 4 };

// One log file "usbcamsdk-<date>-<time>-<pid>.log" in a directory; each write is one line
// with the local time and level, flushed at once. Closed until open() succeeds. Thread-safe;
// a leaf lock, so any thread may write, including the SDK's own threads.
class SdkLog {
  public:
    // Makes the directory when missing and opens a new file in it, replacing the file open so
    // far. With autoDelete, older log files of the SDK in that directory beyond the newest
    // kKeptFiles are deleted. Returns 0 or USB_ERROR_LOG_DIRECTORY.
    unsigned int open(int level, const std::string &directory, bool autoDelete);
    void close();

    // Writes a line when the log is open at level or above.
    void write(LogLevel level, const std::string &text);

    // Path of the open file, empty when closed.
    std::string path() const;

    static constexpr std::size_t kKeptFiles = 10;

  private:
    struct FileCloser {
        void operator()(std::FILE *file) const { std::fclose(file); }
    };
    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    int level_ = 0;
};

}  // namespace usbcam

#endif
