// LogCapture.cpp - the records kept by a LogCapture, on either system.
#include "LogCapture.h"

namespace fctest {

void LogCapture::Sink::add(LogRecord record) {
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(std::move(record));
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard<std::mutex> lock(m_sink->mutex);
    return m_sink->records;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> lines;
    // records() returns a copy taken under the lock, so the strings are built without holding it
    // and add() on another thread can go on meanwhile.
    for (const LogRecord &record : records()) {
        lines.push_back(record.level + " " + record.message);
    }
    return lines;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_sink->mutex);
    // Only the kept records go; the sink stays attached and later ones are still added.
    m_sink->records.clear();
}

}  // namespace fctest
