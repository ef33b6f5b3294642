// PictureFile.cpp - capped, non-blocking reading of a picture file.
#include "PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace facecheck {
namespace {

// An open file descriptor, closed when the object goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

FileBytes failure(FileProblem problem, std::string text) {
    FileBytes result;
    result.problem = problem;
    result.problemText = std::move(text);
    return result;
}

FileBytes cannotRead(int error) {
    return failure(FileProblem::CannotRead, std::string("cannot be read: ") + std::strerror(error));
}

// What openPicture gives for a path that names something other than a file.
constexpr int kNotAFile = -2;

#ifdef _WIN32
// Windows has no non-blocking open, and needs the binary mode; the path is in the process's
// active code page (the program's char* paths). A folder does not open at all there.
int openPicture(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
    struct stat status {};
    if (fd < 0 && errno == EACCES && ::stat(path.c_str(), &status) == 0 &&
        !S_ISREG(status.st_mode)) {
        return kNotAFile;
    }
    return fd;
}
#else
int openPicture(const std::string &path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
#endif

FileBytes tooLarge(std::uint64_t maxBytes) {
    return failure(FileProblem::TooLarge,
                   "too large: more than " + std::to_string(maxBytes) + " bytes");
}

}  // namespace

FileBytes readPictureFile(const std::string &path, std::uint64_t maxBytes) {
    Descriptor file(openPicture(path));
    if (file.get() == kNotAFile) {
        return failure(FileProblem::CannotRead, "cannot be read: not a regular file");
    }
    if (file.get() < 0) return cannotRead(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return cannotRead(errno);
    if (!S_ISREG(status.st_mode)) {
        return failure(FileProblem::CannotRead, "cannot be read: not a regular file");
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) return tooLarge(maxBytes);

    FileBytes result;
    // One byte more than allowed tells a file that grew past the cap.
    result.bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (filled > maxBytes) return tooLarge(maxBytes);
            result.bytes.resize(std::min<std::uint64_t>(maxBytes + 1, filled * 2 + 4096));
        }
        const auto got =
            ::read(file.get(), result.bytes.data() + filled,
                   static_cast<unsigned>(std::min<size_t>(result.bytes.size() - filled, 1u << 30)));
        if (got < 0) {
            if (errno == EINTR) continue;
            return cannotRead(errno);
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    if (filled > maxBytes) return tooLarge(maxBytes);
    result.bytes.resize(filled);
    return result;
}

}  // namespace facecheck
