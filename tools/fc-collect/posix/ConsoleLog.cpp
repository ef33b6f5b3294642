// ConsoleLog.cpp - the stderr appender on the logger "FaceCollection".
#include "ConsoleLog.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/loglog.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

namespace fccollect {
namespace {

// Takes the library's records and keeps none: with it the library sets up no log file of its
// own, and so says nothing of the refused data directory that fc-collect has named already.
class DiscardingAppender : public log4cxx::AppenderSkeleton {
  public:
    void close() override {}
    bool requiresLayout() const override { return false; }

  protected:
    void append(const log4cxx::spi::LoggingEventPtr &, log4cxx::helpers::Pool &) override {}
};

}  // namespace

void enableConsoleLog(const std::string &level) {
    const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("FaceCollection");
    const log4cxx::LevelPtr threshold = log4cxx::Level::toLevel(level, log4cxx::Level::getInfo());

    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{HH:mm:ss.SSS} %-5p [%t] %c: %m%n"));
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(
        layout, log4cxx::ConsoleAppender::getSystemErr());
    appender->setName(LOG4CXX_STR("fc-collect console"));
    appender->setThreshold(threshold);
    log4cxx::helpers::Pool pool;
    appender->activateOptions(pool);
    logger->addAppender(appender);

    if (logger->getEffectiveLevel()->toInt() > threshold->toInt()) {
        logger->setLevel(threshold);
    }
}

bool consoleLogMovesLibraryLog() { return true; }

void quietLog4cxxMessages() {
    log4cxx::helpers::LogLog::setQuietMode(true);
    auto discard = std::make_shared<DiscardingAppender>();
    discard->setName(LOG4CXX_STR("fc-collect no log file"));
    log4cxx::Logger::getLogger("FaceCollection")->addAppender(discard);
}

}  // namespace fccollect
