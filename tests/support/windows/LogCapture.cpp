// LogCapture.cpp (Windows build) - reads back the records of the component's own log writer
// through its observer (services/windows/HostLogObserver.h).
#include "support/LogCapture.h"

#include "services/windows/HostLogObserver.h"

namespace fctest {

struct LogCapture::Sink {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) {
    // The observer holds its own share of the sink rather than this object, so the mutex and
    // records live as long as either needs them.
    std::shared_ptr<Sink> sink = m_sink;
    services::setHostLogObserver([sink](const char *level, const std::string &message,
                                        const log4cxx::spi::LocationInfo &location) {
        LogRecord record;
        record.level = level;
        record.message = message;
        record.fileName = location.getShortFileName();
        record.line = location.getLineNumber();
        // The record is built before locking; the lock covers only the append.
        std::lock_guard<std::mutex> lock(sink->mutex);
        sink->records.push_back(std::move(record));
    });
}

LogCapture::~LogCapture() { services::setHostLogObserver(nullptr); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard<std::mutex> lock(m_sink->mutex);
    // The copy is made while the lock is held, so callers can go through it while new records
    // arrive.
    return m_sink->records;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> lines;
    // Works on the copy from records(), with the mutex already released. Level "WARN" and message
    // "low" give "WARN low".
    for (const LogRecord &record : records()) {
        lines.push_back(record.level + " " + record.message);
    }
    return lines;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_sink->mutex);
    m_sink->records.clear();
}

}  // namespace fctest
