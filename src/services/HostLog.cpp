#include "services/HostLog.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <cstdlib>
#include <mutex>

#include "services/ComponentPath.h"

namespace services {
namespace {

// Adds the default log file unless the host or a configuration file has set up logging.
void applyDefaultConfiguration() {
    const char *configuration = std::getenv("LOG4CXX_CONFIGURATION");
    if (configuration != nullptr && *configuration != '\0') {
        return;
    }
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(kLoggerName);
    if (!log4cxx::Logger::getRootLogger()->getAllAppenders().empty() ||
        !logger->getAllAppenders().empty()) {
        return;
    }
    const std::string directory = componentDataDirectory();
    if (directory.empty()) {
        return;
    }
    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%t] %F:%L - %m%n"));
    LOG4CXX_DECODE_CHAR(fileName, directory + "FaceCollection.log");
    auto appender = std::make_shared<log4cxx::FileAppender>(layout, fileName, true);
    logger->addAppender(appender);
    if (logger->getLevel() == nullptr) {
        logger->setLevel(log4cxx::Level::getInfo());
    }
}

void writeRecord(const log4cxx::LevelPtr &level, const std::string &message,
                 const log4cxx::spi::LocationInfo &location) {
    static std::once_flag configured;
    std::call_once(configured, applyDefaultConfiguration);
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(kLoggerName);
    if (logger->isEnabledFor(level)) {
        logger->forcedLog(level, message, location);
    }
}

}  // namespace

void logInfo(const std::string & /*context*/, const std::string &message,
             const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getInfo(), message, location);
}

void logError(const std::string & /*context*/, const std::string &message,
              const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getError(), message, location);
}

}  // namespace services
