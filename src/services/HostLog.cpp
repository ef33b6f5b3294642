#include "services/HostLog.h"

#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

#include <cstdlib>

#include "services/ComponentPath.h"

namespace services {
namespace {

// The appender of the default log file, attached for as long as this library is loaded. Its
// objects were made here, so it must leave the logger before the library is unloaded: a
// logger that outlived the library would otherwise destroy it through code that is gone.
class DefaultLogFile {
  public:
    explicit DefaultLogFile(log4cxx::AppenderPtr appender) : m_appender(std::move(appender)) {
        log4cxx::Logger::getLogger(kLoggerName)->addAppender(m_appender);
    }
    ~DefaultLogFile() {
        log4cxx::Logger::getLogger(kLoggerName)->removeAppender(m_appender);
        m_appender->close();
    }
    DefaultLogFile(const DefaultLogFile &) = delete;
    DefaultLogFile &operator=(const DefaultLogFile &) = delete;

  private:
    log4cxx::AppenderPtr m_appender;
};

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
    static DefaultLogFile s_logFile(
        std::make_shared<log4cxx::FileAppender>(layout, fileName, true));
    if (logger->getLevel() == nullptr) {
        logger->setLevel(log4cxx::Level::getInfo());
    }
}

// The component's logger, configured on first use.
const log4cxx::LoggerPtr &componentLogger() {
    static const log4cxx::LoggerPtr s_logger = [] {
        applyDefaultConfiguration();
        return log4cxx::Logger::getLogger(kLoggerName);
    }();
    return s_logger;
}

// True when every byte is ASCII: such a text is the same in log4cxx's own string type, so it
// is handed over without the conversion that other texts go through.
bool isAscii(const std::string &text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

void writeRecord(const log4cxx::LevelPtr &level, const std::string &message,
                 const log4cxx::spi::LocationInfo &location) {
    const log4cxx::LoggerPtr &logger = componentLogger();
    if (!logger->isEnabledFor(level)) {
        return;
    }
#if LOG4CXX_LOGCHAR_IS_UTF8
    if (isAscii(message)) {
        logger->forcedLogLS(level, message, location);
        return;
    }
#endif
    logger->forcedLog(level, message, location);
}

}  // namespace

bool infoEnabled() { return log4cxx::Logger::isInfoEnabledFor(componentLogger()); }

bool errorEnabled() { return log4cxx::Logger::isErrorEnabledFor(componentLogger()); }

void logInfo(const std::string & /*context*/, const std::string &message,
             const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getInfo(), message, location);
}

void logError(const std::string & /*context*/, const std::string &message,
              const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getError(), message, location);
}

}  // namespace services
