#include "LogCapture.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

namespace fctest {

struct LogCapture::Sink {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
};

namespace {

class CaptureAppender : public log4cxx::AppenderSkeleton {
  public:
    explicit CaptureAppender(std::shared_ptr<LogCapture::Sink> sink) : m_sink(std::move(sink)) {}
    void close() override {}
    bool requiresLayout() const override { return false; }

  protected:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &) override {
        LogRecord record;
        LOG4CXX_ENCODE_CHAR(level, event->getLevel()->toString());
        LOG4CXX_ENCODE_CHAR(message, event->getMessage());
        record.level = level;
        record.message = message;
        const auto &location = event->getLocationInformation();
        record.fileName = location.getShortFileName();
        record.line = location.getLineNumber();
        std::lock_guard<std::mutex> lock(m_sink->mutex);
        m_sink->records.push_back(std::move(record));
    }

  private:
    std::shared_ptr<LogCapture::Sink> m_sink;
};

log4cxx::LoggerPtr componentLogger() { return log4cxx::Logger::getLogger("FaceCollection"); }

}  // namespace

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) {
    auto appender = std::make_shared<CaptureAppender>(m_sink);
    appender->setName(LOG4CXX_STR("fctest-capture"));
    componentLogger()->setLevel(log4cxx::Level::getAll());
    componentLogger()->addAppender(appender);
}

LogCapture::~LogCapture() { componentLogger()->removeAppender(LOG4CXX_STR("fctest-capture")); }

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard<std::mutex> lock(m_sink->mutex);
    return m_sink->records;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> lines;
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
