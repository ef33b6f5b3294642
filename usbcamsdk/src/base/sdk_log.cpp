// sdk_log.cpp - writing the SDK log file.
#include "base/sdk_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

#include "base/file_flags.h"
#include "base/log_files.h"
#include "fc/common/log_text.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace fs = std::filesystem;

namespace {

constexpr const char *kFilePrefix = "usbcamsdk-";
constexpr const char *kFileSuffix = ".log";

std::string localTime(const char *format, bool withMilliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, format, &parts);
    if (withMilliseconds) {
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
    }
    return text;
}

const char *levelName(LogLevel level) {
    switch (level) {
        case kLogError:
            return "ERROR";
        case kLogWarning:
            return "WARN";
        case kLogInfo:
            return "INFO";
        case kLogDebug:
            return "DEBUG";
    }
    return "?";
}

bool isSdkLogName(const std::string &name) {
    const std::string prefix = kFilePrefix;
    const std::string suffix = kFileSuffix;
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Deletes the oldest SDK log files in directory (never the file keep) until at most
// kKeptFiles remain and they hold at most kMaxTotalBytes. File names carry the date and time,
// so their order is their age. Links and other entries are no log files.
void deleteOldLogs(LogDirectory &directory, const std::string &keep) {
    std::vector<LogDirectory::Entry> logs;
    std::uintmax_t total = 0;
    for (LogDirectory::Entry &entry : directory.files()) {
        if (isSdkLogName(entry.name) && entry.name != keep) {
            total += entry.size;
            logs.push_back(std::move(entry));
        }
    }
    std::sort(
        logs.begin(), logs.end(),
        [](const LogDirectory::Entry &a, const LogDirectory::Entry &b) { return a.name < b.name; });
    // The file kept counts as one file of up to kMaxFileBytes.
    std::size_t count = logs.size() + 1;
    total += SdkLog::kMaxFileBytes;
    for (const LogDirectory::Entry &entry : logs) {
        if (count <= SdkLog::kKeptFiles && total <= SdkLog::kMaxTotalBytes) break;
        if (directory.removeFile(entry.name)) {
            --count;
            total -= entry.size;
        }
    }
}

// A record's text is cut where the component's log records are cut, by the same escaping.
static_assert(SdkLog::kMaxTextBytes == services::kMaxLogTextBytes, "one cut for every log");

}  // namespace

SdkLog::SdkLog() = default;
SdkLog::~SdkLog() = default;

unsigned int SdkLog::open(int level, const std::string &directory, bool /*autoDelete*/) {
    // Held open from here on: a link put at its name later leads nothing outside.
    Result<std::unique_ptr<LogDirectory>> opened = LogDirectory::open(directory);
    if (!opened.ok()) return opened.code();
    if (!isWritableLogDirectory(directory)) return USB_ERROR_LOG_DIRECTORY;
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<LogDirectory> previous = std::move(directory_);
    directory_ = std::move(opened).value();
    if (!openNewFile()) {
        directory_ = std::move(previous);
        return USB_ERROR_LOG_DIRECTORY;
    }
    level_ = level;
    return USB_ERROR_SUCCESS;
}

bool SdkLog::openNewFile() {
    static unsigned sequence = 0;
    const std::string name = std::string(kFilePrefix) + localTime("%Y%m%d-%H%M%S", false) + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(sequence++) +
                             kFileSuffix;
    const Result<int> fd = directory_->createFile(name);
    if (!fd.ok()) return false;
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(*fd, "a"));
    if (!file) {
        ::close(*fd);
        return false;
    }
    file_ = std::move(file);
    name_ = name;
    path_ = (fs::u8path(directory_->path()) / name).u8string();
    fileBytes_ = 0;
    deleteOldLogs(*directory_, name_);
    return true;
}

void SdkLog::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
    directory_.reset();
    name_.clear();
    path_.clear();
    level_ = 0;
}

void SdkLog::write(LogLevel level, const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_ || level > level_) return;
    // The file written must be the one at its name: one that was deleted (by hand, or by
    // another process keeping the bounds) or replaced is followed by a new one, so that the
    // records stay visible and within the bounds.
    const bool moved = !directory_->isOpenFile(::fileno(file_.get()), name_);
    if ((moved || fileBytes_ >= kMaxFileBytes) && !openNewFile()) return;
    const int written =
        std::fprintf(file_.get(), "%s %-5s %s\n", localTime("%Y-%m-%d %H:%M:%S", true).c_str(),
                     levelName(level), services::safeLogText(text).c_str());
    std::fflush(file_.get());
    if (written > 0) fileBytes_ += static_cast<std::size_t>(written);
}

std::string SdkLog::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

}  // namespace usbcam
