#include "services/HostLog.h"

#include <fcntl.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "services/ComponentPath.h"
#include "services/LogText.h"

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

// The default log file rolls over at this size and keeps this many older files beside it
// ("FaceCollection.log.1" ...), so it never takes more than 6 x 5 MiB.
constexpr std::size_t kLogFileBytes = 5 * 1024 * 1024;
constexpr int kLogFileBackups = 5;

// Makes the log file private before log4cxx opens it: created 0600, never through a link,
// and tightened when it exists and belongs to this user.
void preparePrivateFile(const std::string &path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        ::fchmod(fd, status.st_mode & 0600);
    }
    ::close(fd);
}

// The default log file: a file appender that rolls the file over when it has reached
// kLogFileBytes ("FaceCollection.log" becomes ".1", ".1" becomes ".2" ... up to
// kLogFileBackups; the oldest goes) and makes every file it opens private. log4cxx's own
// rolling appender is not used: with log4cxx 1.0 its destruction frees its policy with the
// wrong type, which the address sanitizer reports. Called under the appender's lock.
class BoundedFileAppender : public log4cxx::FileAppender {
  public:
    BoundedFileAppender(const log4cxx::LayoutPtr &layout, const std::string &path)
        : FileAppender(layout, decoded(path), true), m_path(path) {}

  protected:
    void subAppend(const log4cxx::spi::LoggingEventPtr &event,
                   log4cxx::helpers::Pool &pool) override {
        FileAppender::subAppend(event, pool);
        if (++m_recordsSinceCheck < kRecordsPerSizeCheck) {
            return;
        }
        m_recordsSinceCheck = 0;
        struct stat status;
        if (::stat(m_path.c_str(), &status) != 0 ||
            static_cast<std::size_t>(status.st_size) < kLogFileBytes) {
            return;
        }
        closeWriter();
        const auto backup = [this](int index) { return m_path + "." + std::to_string(index); };
        ::unlink(backup(kLogFileBackups).c_str());
        for (int index = kLogFileBackups - 1; index >= 1; --index) {
            ::rename(backup(index).c_str(), backup(index + 1).c_str());
        }
        ::rename(m_path.c_str(), backup(1).c_str());
        preparePrivateFile(m_path);
        setFileInternal(decoded(m_path), true, false, 8 * 1024, pool);
    }

  private:
    // The size is looked at every this many records, so a file may pass kLogFileBytes by that
    // many records (at most 1 KiB of message each).
    static constexpr int kRecordsPerSizeCheck = 16;

    static log4cxx::LogString decoded(const std::string &path) {
        LOG4CXX_DECODE_CHAR(text, path);
        return text;
    }

    std::string m_path;
    int m_recordsSinceCheck = 0;
};

// A size-bounded file appender for the default log file.
log4cxx::AppenderPtr makeDefaultAppender(const std::string &path) {
    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%t] %F:%L - %m%n"));
    preparePrivateFile(path);
    return std::make_shared<BoundedFileAppender>(layout, path);
}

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
    static DefaultLogFile s_logFile(makeDefaultAppender(directory + "FaceCollection.log"));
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

void writeRecord(const log4cxx::LevelPtr &level, const std::string &message,
                 const log4cxx::spi::LocationInfo &location) {
    const log4cxx::LoggerPtr &logger = componentLogger();
    if (!logger->isEnabledFor(level)) {
        return;
    }
    // One pass tells whether the message must be made safe (too long, or a control character)
    // and whether it is plain ASCII, which is the same in log4cxx's own string type and so is
    // handed over without the conversion that other texts go through.
    bool ascii = true;
    bool safe = message.size() <= kMaxLogTextBytes;
    for (const char c : message) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            ascii = false;
        } else if (byte < 0x20 || byte == 0x7f) {
            safe = false;
        }
    }
    if (!safe) {
        logger->forcedLog(level, safeLogText(message), location);
        return;
    }
#if LOG4CXX_LOGCHAR_IS_UTF8
    if (ascii) {
        logger->forcedLogLS(level, message, location);
        return;
    }
#endif
    logger->forcedLog(level, message, location);
}

}  // namespace

bool infoEnabled() { return log4cxx::Logger::isInfoEnabledFor(componentLogger()); }

bool errorEnabled() { return log4cxx::Logger::isErrorEnabledFor(componentLogger()); }

bool warningEnabled() { return log4cxx::Logger::isWarnEnabledFor(componentLogger()); }

void logInfo(const std::string & /*context*/, const std::string &message,
             const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getInfo(), message, location);
}

void logWarning(const std::string & /*context*/, const std::string &message,
                const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getWarn(), message, location);
}

void logError(const std::string & /*context*/, const std::string &message,
              const log4cxx::spi::LocationInfo &location) {
    writeRecord(log4cxx::Level::getError(), message, location);
}

}  // namespace services
