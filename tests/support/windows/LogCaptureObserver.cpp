// LogCaptureObserver.cpp (Windows build) - a LogCapture over the component's own log writer:
// its records read back through the observer (services/windows/HostLogObserver.h).
#include "services/windows/HostLogObserver.h"
#include "support/LogCapture.h"

namespace fctest {

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) {
    std::shared_ptr<Sink> sink = m_sink;
    services::setHostLogObserver([sink](const char *level, const std::string &message,
                                        const services::LogLocation &location) {
        LogRecord record;
        record.level = level;
        record.message = message;
        record.fileName = services::shortFileName(location);
        record.filePath = location.file;
        record.line = location.line;
        sink->add(std::move(record));
    });
}

LogCapture::~LogCapture() { services::setHostLogObserver(nullptr); }

}  // namespace fctest
