#include "services/HostLog.h"

#include <fcntl.h>
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/spi/location/locationinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fc/common/component_path.h"
#include "fc/common/log_text.h"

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
// The size and the file's identity are looked at every this many records, so a file may pass
// kLogFileBytes by that many records (at most 1 KiB of message each).
constexpr int kRecordsPerCheck = 16;

constexpr int kLogFileFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Records that could not be written (a full disk, a log file that cannot be opened), and
// whether that was reported: dropped, counted, and told once on standard error.
std::atomic<unsigned long> g_droppedRecords{0};
std::atomic<bool> g_dropReported{false};

void dropRecord(const char *why) {
    g_droppedRecords.fetch_add(1);
    if (!g_dropReported.exchange(true)) {
        std::fprintf(
            stderr,
            "FaceCollection: a log record could not be written (%s); such records are dropped\n",
            why);
    }
}

// Opens the log file for appending: created 0600, never through a link (a link at its name
// is refused, ELOOP), never blocking on a FIFO; tightened when it is this user's and open to
// others. -1 when it cannot be opened or is not a regular file of this user.
int openPrivateFile(const std::string &path) {
    const int fd = ::open(path.c_str(), kLogFileFlags, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((status.st_mode & 077) != 0) {
        ::fchmod(fd, status.st_mode & 0600);
    }
    return fd;
}

// The default log file: records formatted by the layout and written to a descriptor of the
// file's own (openPrivateFile), so that nothing opens the name following a link. Every
// kRecordsPerCheck records it checks that the open file is still the one at the path (it may
// have been deleted, or another process on the same data directory rolled it over) and
// re-opens the path when not; then, when the file has reached kLogFileBytes, it rolls over
// ("FaceCollection.log" becomes ".1", ".1" becomes ".2" ... up to kLogFileBackups; the oldest
// goes). Renames and the removal act on the names themselves, never through a link. A record
// that cannot be written is dropped (dropRecord); nothing is thrown. Called under the
// appender's lock.
class PrivateLogFileAppender : public log4cxx::AppenderSkeleton {
  public:
    PrivateLogFileAppender(const log4cxx::LayoutPtr &layout, std::string path)
        : m_path(std::move(path)) {
        setLayout(layout);
        m_fd = openPrivateFile(m_path);
    }
    ~PrivateLogFileAppender() override { closeFile(); }

    void close() override { closeFile(); }
    bool requiresLayout() const override { return true; }

  protected:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &pool) override {
        if (++m_recordsSinceCheck >= kRecordsPerCheck || m_fd < 0) {
            m_recordsSinceCheck = 0;
            checkFile();
        }
        if (m_fd < 0) {
            dropRecord("the log file cannot be opened");
            return;
        }
        log4cxx::LogString text;
        getLayout()->format(text, event, pool);
        LOG4CXX_ENCODE_CHAR(bytes, text);
        if (!writeAll(bytes)) {
            dropRecord(std::strerror(errno));
        }
    }

  private:
    bool writeAll(const std::string &bytes) {
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(m_fd, bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            written += static_cast<size_t>(count);
        }
        return true;
    }

    // Re-opens the path when the open file is no longer there, then rolls over when full.
    void checkFile() {
        struct stat open;
        struct stat named;
        const bool current = m_fd >= 0 && ::fstat(m_fd, &open) == 0 &&
                             ::lstat(m_path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
                             open.st_ino == named.st_ino;
        if (!current) {
            closeFile();
            m_fd = openPrivateFile(m_path);
            if (m_fd < 0 || ::fstat(m_fd, &open) != 0) {
                return;
            }
        }
        if (static_cast<std::size_t>(open.st_size) < kLogFileBytes) {
            return;
        }
        closeFile();
        const auto backup = [this](int index) { return m_path + "." + std::to_string(index); };
        ::unlink(backup(kLogFileBackups).c_str());
        for (int index = kLogFileBackups - 1; index >= 1; --index) {
            ::rename(backup(index).c_str(), backup(index + 1).c_str());
        }
        ::rename(m_path.c_str(), backup(1).c_str());
        m_fd = openPrivateFile(m_path);
    }

    void closeFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::string m_path;
    int m_fd = -1;
    int m_recordsSinceCheck = 0;
};

// The appender of the default log file.
log4cxx::AppenderPtr makeDefaultAppender(const std::string &path) {
    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%t] %F:%L - %m%n"));
    return std::make_shared<PrivateLogFileAppender>(layout, path);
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
    const DataDirectory checked = checkedComponentDataDirectory();
    const std::string &directory = checked.path;
    if (directory.empty()) {
        // No log file can be kept, and log4cxx would drop every record: the cause is told
        // here, once, where the user sees it.
        std::fprintf(stderr, "FaceCollection: no log file: the data directory %s is refused: %s\n",
                     checked.chosen.empty() ? "(none)" : checked.chosen.c_str(),
                     checked.refusal.c_str());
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
        try {
            applyDefaultConfiguration();
        } catch (...) {
            dropRecord("the default log file cannot be set up");
        }
        return log4cxx::Logger::getLogger(kLoggerName);
    }();
    return s_logger;
}

// The record's location in log4cxx's own type; its short file name as log4cxx makes it.
log4cxx::spi::LocationInfo log4cxxLocation(const LogLocation &location) {
    return log4cxx::spi::LocationInfo(location.file,
                                      log4cxx::spi::LocationInfo::calcShortFileName(location.file),
                                      location.function, location.line);
}

void writeRecordOrThrow(const log4cxx::LevelPtr &level, const std::string &message,
                        const LogLocation &where) {
    const log4cxx::LoggerPtr &logger = componentLogger();
    if (!logger->isEnabledFor(level)) {
        return;
    }
    const log4cxx::spi::LocationInfo location = log4cxxLocation(where);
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

// Writes a record. Nothing leaves it: the exports, the camera SDK's threads and destructors
// log, and an appender that cannot write (log4cxx's own throw then) must not end the host.
void writeRecord(const log4cxx::LevelPtr &level, const std::string &message,
                 const LogLocation &location) noexcept {
    try {
        writeRecordOrThrow(level, message, location);
    } catch (const std::exception &error) {
        dropRecord(error.what());
    } catch (...) {
        dropRecord("unknown failure");
    }
}

bool enabledFor(const log4cxx::LevelPtr &level) noexcept {
    try {
        return componentLogger()->isEnabledFor(level);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool infoEnabled() { return enabledFor(log4cxx::Level::getInfo()); }

bool errorEnabled() { return enabledFor(log4cxx::Level::getError()); }

bool warningEnabled() { return enabledFor(log4cxx::Level::getWarn()); }

unsigned long droppedLogRecords() { return g_droppedRecords.load(); }

void logInfo(const std::string & /*context*/, const std::string &message,
             const LogLocation &location) {
    writeRecord(log4cxx::Level::getInfo(), message, location);
}

void logWarning(const std::string & /*context*/, const std::string &message,
                const LogLocation &location) {
    writeRecord(log4cxx::Level::getWarn(), message, location);
}

void logError(const std::string & /*context*/, const std::string &message,
              const LogLocation &location) {
    writeRecord(log4cxx::Level::getError(), message, location);
}

}  // namespace services
