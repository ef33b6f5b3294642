// LogCaptureAppender.cpp - a LogCapture over log4cxx: an appender on the component's logger.
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include "LogCapture.h"

namespace fctest {

namespace {

// Turns each logging event into a LogRecord and hands it to the sink. It shares ownership of the
// sink, so the sink outlives the LogCapture for as long as log4cxx still holds the appender.
class CaptureAppender : public log4cxx::AppenderSkeleton {
  public:
    explicit CaptureAppender(std::shared_ptr<LogCapture::Sink> sink) : m_sink(std::move(sink)) {}
    void close() override {}
    bool requiresLayout() const override { return false; }

  protected:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &) override {
        LogRecord record;
        // The macro declares a std::string named level and converts log4cxx's own string type into
        // it.
        LOG4CXX_ENCODE_CHAR(level, event->getLevel()->toString());
        LOG4CXX_ENCODE_CHAR(message, event->getMessage());
        record.level = level;
        record.message = message;
        const auto &location = event->getLocationInformation();
        record.fileName = location.getShortFileName();
        record.filePath = location.getFileName();
        record.line = location.getLineNumber();
        m_sink->add(std::move(record));
    }

  private:
    std::shared_ptr<LogCapture::Sink> m_sink;
};

log4cxx::LoggerPtr componentLogger() { return log4cxx::Logger::getLogger("FaceCollection"); }

}  // namespace

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) {
    auto appender = std::make_shared<CaptureAppender>(m_sink);
    appender->setName(LOG4CXX_STR("fctest-capture"));
    // Lets records of every level through to the appender, whatever level was configured.
    componentLogger()->setLevel(log4cxx::Level::getAll());
    componentLogger()->addAppender(appender);
}

// Finds the appender by the name the constructor gave it, so both strings must stay equal.
LogCapture::~LogCapture() { componentLogger()->removeAppender(LOG4CXX_STR("fctest-capture")); }

}  // namespace fctest
