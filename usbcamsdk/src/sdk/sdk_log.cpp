// sdk_log.cpp - writing the SDK log file.
#include "sdk/sdk_log.h"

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
#include "sdk/log_files.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace fs = std::filesystem;

namespace {

// Writes the SDK's log lines to a file and limits how much log data stays on disk. Opening checks
// the directory, creates a file with a unique name and deletes the oldest logs; writing formats
// one line, flushes it and moves on to a new file once the current one has reached its size limit.
// The path, level and byte count are shared state under the log's own mutex, which the public
// methods take and openNewFile expects to be held.
constexpr const char *kFilePrefix = "usbcamsdk-";
constexpr const char *kFileSuffix = ".log";

std::string localTime(const char *format, bool withMilliseconds) {
    // Seconds and milliseconds come from this one reading; two readings could straddle a second
    // and disagree.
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
        // Padded to three digits: 7 ms past the second gives ".007".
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
    // Strictly longer, so a bare "usbcamsdk-.log" with nothing between prefix and suffix does not
    // match.
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Deletes the oldest SDK log files in directory (never the file keep) until at most
// kKeptFiles remain and they hold at most kMaxTotalBytes. File names carry the date and time,
// so their order is their age.
void deleteOldLogs(const fs::path &directory, const std::string &keep) {
    std::error_code error;
    std::vector<std::pair<fs::path, std::uintmax_t>> logs;
    std::uintmax_t total = 0;
    for (const auto &entry : fs::directory_iterator(directory, error)) {
        // The symlink test is separate because is_regular_file follows links. The comparison with
        // keep is textual and works because both paths are built from the same directory.
        if (!entry.is_symlink(error) && entry.is_regular_file(error) &&
            isSdkLogName(entry.path().filename().u8string()) && entry.path().u8string() != keep) {
            const std::uintmax_t size = entry.file_size(error);
            // A file whose size cannot be read still counts as a file, with 0 bytes.
            logs.emplace_back(entry.path(), error ? 0 : size);
            total += error ? 0 : size;
        }
    }
    std::sort(logs.begin(), logs.end());
    // The file kept counts as one file of up to kMaxFileBytes.
    std::size_t count = logs.size() + 1;
    total += SdkLog::kMaxFileBytes;
    // Goes from oldest to newest. With 12 other small logs count starts at 13, so three are
    // deleted to reach the 10 of kKeptFiles.
    for (const auto &[path, size] : logs) {
        if (count <= SdkLog::kKeptFiles && total <= SdkLog::kMaxTotalBytes) break;
        // A file that cannot be removed leaves both totals unchanged, and the next oldest is tried
        // instead.
        if (fs::remove(path, error)) {
            --count;
            total -= size;
        }
    }
}

// text cut at kMaxTextBytes, with every control character written as "\xHH".
std::string safeText(const std::string &text) {
    std::size_t length = std::min(text.size(), SdkLog::kMaxTextBytes);
    while (length < text.size() && length > 0 &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;  // do not split a UTF-8 sequence
    }
    std::string safe;
    safe.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test below 0x20
        // without this cast.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A line feed becomes the four characters \x0A, so a text cannot start a second log line.
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            safe += escaped;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

}  // namespace

unsigned int SdkLog::open(int level, const std::string &directory, bool /*autoDelete*/) {
    std::error_code error;
    makeLogDirectories(directory, error);
    if (!isWritableLogDirectory(directory)) return USB_ERROR_LOG_DIRECTORY;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string previousDirectory = directory_;
    // openNewFile reads directory_, so it is set first and put back on failure; the previous file
    // and level then stay in use.
    directory_ = directory;
    if (!openNewFile()) {
        directory_ = previousDirectory;
        return USB_ERROR_LOG_DIRECTORY;
    }
    level_ = level;
    return USB_ERROR_SUCCESS;
}

bool SdkLog::openNewFile() {
    static unsigned sequence = 0;
    // The process id separates processes that share a directory, the sequence number separates
    // files opened within the same second.
    const std::string name = std::string(kFilePrefix) + localTime("%Y%m%d-%H%M%S", false) + "-" +
                             std::to_string(::getpid()) + "-" + std::to_string(sequence++) +
                             kFileSuffix;
    const std::string path = (fs::u8path(directory_) / name).u8string();
    const int fd = openLogFile(path);
    if (fd < 0) return false;
    // On success the stream owns fd and closes it; on failure fd must be closed by hand.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "a"));
    if (!file) {
        ::close(fd);
        return false;
    }
    // The previous file is closed only here, once its successor is open.
    file_ = std::move(file);
    path_ = path;
    fileBytes_ = 0;
    deleteOldLogs(fs::u8path(directory_), path_);
    return true;
}

void SdkLog::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
    path_.clear();
    directory_.clear();
    level_ = 0;
}

void SdkLog::write(LogLevel level, const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Higher numbers are more detailed: at level_ 2, errors (1) and warnings (2) pass and info (3)
    // is dropped.
    if (!file_ || level > level_) return;
    // Tested before writing, so a file can exceed the limit by part of a line. If no new file
    // opens, this line is lost and the next write tries again.
    if (fileBytes_ >= kMaxFileBytes && !openNewFile()) return;
    const int written =
        std::fprintf(file_.get(), "%s %-5s %s\n", localTime("%Y-%m-%d %H:%M:%S", true).c_str(),
                     levelName(level), safeText(text).c_str());
    std::fflush(file_.get());
    // A failed fprintf returns a negative number, which would turn into a huge size.
    if (written > 0) fileBytes_ += static_cast<std::size_t>(written);
}

std::string SdkLog::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

}  // namespace usbcam
