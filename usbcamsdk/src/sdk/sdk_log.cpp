// sdk_log.cpp - writing the SDK log file.
#include "sdk/sdk_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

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

// Deletes the oldest SDK log files in directory so that at most keep remain. File names
// carry the date and time, so their order is their age.
void deleteOldLogs(const fs::path &directory, std::size_t keep) {
    std::error_code error;
    std::vector<fs::path> logs;
    for (const auto &entry : fs::directory_iterator(directory, error)) {
        if (entry.is_regular_file(error) && isSdkLogName(entry.path().filename().string()))
            logs.push_back(entry.path());
    }
    if (logs.size() <= keep) return;
    std::sort(logs.begin(), logs.end());
    for (std::size_t i = 0; i + keep < logs.size(); ++i) fs::remove(logs[i], error);
}

}  // namespace

unsigned int SdkLog::open(int level, const std::string &directory, bool autoDelete) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (!fs::is_directory(directory, error)) return USB_ERROR_LOG_DIRECTORY;
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return USB_ERROR_LOG_DIRECTORY;
    static unsigned sequence = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name = std::string(kFilePrefix) + localTime("%Y%m%d-%H%M%S", false) + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(sequence++) +
                             kFileSuffix;
    const std::string path = (fs::path(directory) / name).string();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (!file) return USB_ERROR_LOG_DIRECTORY;
    file_ = std::move(file);
    path_ = path;
    level_ = level;
    if (autoDelete) deleteOldLogs(directory, kKeptFiles);
    return USB_ERROR_SUCCESS;
}

void SdkLog::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
    path_.clear();
    level_ = 0;
}

void SdkLog::write(LogLevel level, const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_ || level > level_) return;
    std::fprintf(file_.get(), "%s %-5s %s\n", localTime("%Y-%m-%d %H:%M:%S", true).c_str(),
                 levelName(level), text.c_str());
    std::fflush(file_.get());
}

std::string SdkLog::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

}  // namespace usbcam
