// PictureCopier.cpp - naming and copying of the saved pictures.
#include "PictureCopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>
#include <vector>

#include "ToolError.h"

namespace fccollect {
namespace {

// Larger than any snapshot of a camera; a larger file is not a picture of ours.
constexpr off_t kMaxPictureBytes = 64 * 1024 * 1024;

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

// A JPEG starts with the start-of-image marker and ends with the end-of-image marker.
bool isJpeg(const std::vector<char> &bytes) {
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF &&
           at(bytes.size() - 2) == 0xFF && at(bytes.size() - 1) == 0xD9;
}

// The picture at source: a regular file, not reached through a link at its name, at most
// kMaxPictureBytes long, and a JPEG. Opened without blocking (a FIFO planted there cannot
// hang the tool).
std::vector<char> readPicture(const std::string &source) {
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!input.valid()) throwErrno("cannot open " + source);
    struct stat status;
    if (::fstat(input.get(), &status) != 0) throwErrno("cannot examine " + source);
    if (!S_ISREG(status.st_mode)) {
        throw std::system_error(EINVAL, std::generic_category(), source + " is not a regular file");
    }
    if (status.st_size > kMaxPictureBytes) {
        throw std::system_error(EFBIG, std::generic_category(), source + " is too large");
    }
    std::vector<char> bytes(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(input.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot read " + source);
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    if (filled > static_cast<size_t>(status.st_size)) {
        throw std::system_error(EBUSY, std::generic_category(), source + " grew while read");
    }
    bytes.resize(filled);
    if (!isJpeg(bytes)) {
        throw std::system_error(EINVAL, std::generic_category(), source + " is not a JPEG picture");
    }
    return bytes;
}

// Makes directory and its missing parents, each with mode 0700.
void makePrivateDirectories(const std::filesystem::path &directory, std::error_code &error) {
    std::filesystem::path partial;
    for (const auto &part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
    }
    if (!std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

// ".<base>.<random>.tmp" in the directory: hidden and never a final name.
std::string temporaryName(const std::string &base) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += kDigits[generator() % 36];
    return "." + base + "." + suffix + ".tmp";
}

}  // namespace

PictureCopier::PictureCopier(const std::filesystem::path &directory, std::string serialNumber)
    : stem_(fileNameStem(serialNumber)) {
    std::error_code error;
    directory_ = std::filesystem::absolute(directory, error).lexically_normal();
    if (!error) makePrivateDirectories(directory_, error);
    if (error) {
        throw ToolError("cannot make the picture directory " + directory.string() + ": " +
                        error.message());
    }
}

std::filesystem::path PictureCopier::copy(const std::string &source,
                                          std::chrono::system_clock::time_point when) {
    const std::vector<char> picture = readPicture(source);

    ++counter_;
    char number[16];
    std::snprintf(number, sizeof number, "%04u", counter_);
    const std::string base = stem_ + "_" + timestamp(when) + "_" + number;

    FileDescriptor directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) throwErrno("cannot open " + directory_.string());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryName(base);
        fd = ::openat(directory.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 16)) {
            throwErrno("cannot create a file in " + directory_.string());
        }
    }
    FileDescriptor output(fd);
    std::filesystem::path target;
    try {
        const std::string what = "cannot write " + (directory_ / temporary).string();
        writeAll(output.get(), picture.data(), picture.size(), what);
        if (::fsync(output.get()) != 0 || !output.close()) throwErrno(what);
        // The final name is taken only by a complete, synced copy, and never replaces a file.
        for (int attempt = 1;; ++attempt) {
            const std::string name =
                base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".jpg";
            if (::renameat2(directory.get(), temporary.c_str(), directory.get(), name.c_str(),
                            RENAME_NOREPLACE) == 0) {
                target = directory_ / name;
                break;
            }
            if (errno != EEXIST) throwErrno("cannot save " + (directory_ / name).string());
        }
    } catch (...) {
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        throw;
    }
    ::fsync(directory.get());
    return target;
}

}  // namespace fccollect
