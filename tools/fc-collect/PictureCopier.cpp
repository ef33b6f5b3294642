// PictureCopier.cpp - naming and copying of the saved pictures.
#include "PictureCopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "ToolError.h"

namespace fccollect {
namespace {

// An open file descriptor, closed when the object goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a failing close is seen. Returns false on failure.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

[[noreturn]] void throwErrno(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The serial number with every character other than [A-Za-z0-9._-] replaced by '_'.
std::string fileNameStem(const std::string &serialNumber) {
    std::string stem = serialNumber.empty() ? "camera" : serialNumber;
    for (char &c : stem) {
        const bool fit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!fit) c = '_';
    }
    if (stem[0] == '.') stem[0] = '_';
    return stem;
}

// "YYYYMMDD-HHMMSS.mmm" in local time.
std::string timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char withMilliseconds[40];
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03lld", text,
                  static_cast<long long>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
    return withMilliseconds;
}

// Writes all of [data, data + size) to fd.
void writeAll(int fd, const char *data, size_t size, const std::string &what) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno(what);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

PictureCopier::PictureCopier(const std::filesystem::path &directory, std::string serialNumber)
    : stem_(fileNameStem(serialNumber)) {
    std::error_code error;
    directory_ = std::filesystem::absolute(directory, error).lexically_normal();
    if (!error) std::filesystem::create_directories(directory_, error);
    if (error) {
        throw ToolError("cannot make the picture directory " + directory.string() + ": " +
                        error.message());
    }
}

std::filesystem::path PictureCopier::copy(const std::string &source,
                                          std::chrono::system_clock::time_point when) {
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid()) throwErrno("cannot open " + source);

    ++counter_;
    char number[16];
    std::snprintf(number, sizeof number, "%04u", counter_);
    const std::string base = stem_ + "_" + timestamp(when) + "_" + number;
    std::filesystem::path target;
    int fd = -1;
    for (int attempt = 1; fd < 0; ++attempt) {
        target = directory_ / (base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".jpg");
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) throwErrno("cannot create " + target.string());
    }
    FileDescriptor output(fd);

    try {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(input.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                throwErrno("cannot read " + source);
            }
            if (got == 0) break;
            writeAll(output.get(), buffer, static_cast<size_t>(got),
                     "cannot write " + target.string());
        }
        if (!output.close()) throwErrno("cannot write " + target.string());
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
    return target;
}

}  // namespace fccollect
