// LogCapture.h - reads back the component's log records in tests.
//
// While a LogCapture exists, every record of the component's log is kept with its level,
// message and call location: through a log4cxx appender on the "FaceCollection" logger
// (LogCaptureAppender.cpp), or through the observer of the Windows build's own log writer
// (windows/LogCaptureObserver.cpp). Records may arrive on any thread.
#ifndef TESTS_SUPPORT_LOGCAPTURE_H
#define TESTS_SUPPORT_LOGCAPTURE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fctest {

struct LogRecord {
    std::string level;  // "INFO", "WARN" or "ERROR"
    std::string message;
    std::string fileName;  // short file name of the call
    std::string filePath;  // the call's file name as compiled in
    int line = 0;
};

class LogCapture {
  public:
    LogCapture();   // attaches the appender or observer
    ~LogCapture();  // detaches it
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> records() const;
    // "LEVEL message" of every record, in order: easy to compare with a list.
    std::vector<std::string> lines() const;
    void clear();

    // Where the records go; shared with the appender or observer, which may outlive a record.
    struct Sink {
        void add(LogRecord record);
        mutable std::mutex mutex;
        std::vector<LogRecord> records;
    };

  private:
    std::shared_ptr<Sink> m_sink;
};

}  // namespace fctest

#endif  // TESTS_SUPPORT_LOGCAPTURE_H
