// PictureFiles.cpp - picture files over POSIX: O_NOFOLLOW and O_NONBLOCK for reading, openat,
// renameat2(RENAME_NOREPLACE) and fsync in the opened output directory.
#include "PictureFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fccollect {
namespace {

// Reads picture files and creates new ones through descriptors that close with their Handle. An
// OutputDirectory keeps its directory open, and its files are created, renamed and removed
// relative to that descriptor, not by looking the path up again. A name that is already taken
// returns false; other failures to open, read, write or rename throw std::system_error with the
// errno.
[[noreturn]] void throwErrno(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::string pathFromLibrary(const char *path, std::size_t length) {
    return std::string(path, length);
}

struct InputFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

InputFile::InputFile(const std::string &path) : handle_(new Handle), path_(path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, before the file type is
    // checked below; O_NOFOLLOW refuses a symbolic link as the last part of the path.
    handle_->fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle_->fd < 0) throwErrno("cannot open " + path);
    struct stat status;
    if (::fstat(handle_->fd, &status) != 0) throwErrno("cannot examine " + path);
    if (!S_ISREG(status.st_mode)) {
        throw std::system_error(EINVAL, std::generic_category(), path + " is not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() = default;

// May return fewer bytes than asked; 0 means end of file.
std::size_t InputFile::read(char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(handle_->fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throwErrno("cannot read " + path_);
    }
}

struct OutputDirectory::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

OutputDirectory::OutputDirectory(const std::filesystem::path &path)
    : handle_(new Handle), path_(path) {
    handle_->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle_->fd < 0) throwErrno("cannot open " + path.string());
}

OutputDirectory::~OutputDirectory() = default;

bool OutputDirectory::writeNewFile(const std::string &name, const std::vector<char> &bytes) {
    Handle file;
    // With O_EXCL a success means this call created the file, so the cleanup below cannot delete
    // an older one.
    file.fd = ::openat(handle_->fd, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        if (errno == EEXIST) return false;
        throwErrno("cannot create a file in " + path_.string());
    }
    const std::string what = "cannot write " + (path_ / name).string();
    try {
        const char *data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(file.fd, data, left);
            if (written < 0) {
                if (errno == EINTR) continue;
                throwErrno(what);
            }
            // A write may be partial: if 4 of 10 bytes are taken, the next turn starts at byte 4
            // with 6 left.
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        if (::fsync(file.fd) != 0) throwErrno(what);
        const int fd = file.fd;
        // Cleared before closing, so that a failed close is not repeated by the Handle's
        // destructor on a number that may be in use again.
        file.fd = -1;
        if (::close(fd) != 0) throwErrno(what);
    } catch (...) {
        remove(name);
        throw;
    }
    return true;
}

bool OutputDirectory::renameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(handle_->fd, from.c_str(), handle_->fd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) return false;
    throwErrno("cannot save " + (path_ / to).string());
}

void OutputDirectory::remove(const std::string &name) noexcept {
    ::unlinkat(handle_->fd, name.c_str(), 0);
}

// Flushes the directory itself, which holds the new names; a failure is ignored.
void OutputDirectory::sync() noexcept { ::fsync(handle_->fd); }

// For "a/b" this makes "a", then "a/b"; directories that already exist keep their mode.
void makePrivateDirectories(const std::filesystem::path &directory, std::error_code &error) {
    std::filesystem::path partial;
    for (const auto &part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return;
        }
    }
    // mkdir also gives EEXIST for a plain file, so the final path is checked here.
    if (!std::filesystem::is_directory(directory, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

}  // namespace fccollect
