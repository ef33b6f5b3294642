// log_files.cpp - the SDK log's directory and files on POSIX: a descriptor of the directory,
// opened without following a link, and the *at() calls on it.
#include "base/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "fc/common/file_descriptor.h"
#include "platform/posix/names_in.h"

namespace usbcam {

// FileDescriptor cannot move: the owner is made in place (emplace) once the Impl exists.
struct LogDirectory::Impl {
    std::optional<FileDescriptor> owner;
    int fd() const { return owner->get(); }
};

LogDirectory::LogDirectory(std::string path, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), impl_(std::move(impl)) {}

Status makeLogDirectories(const std::string &directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return Status::failure(USB_ERROR_LOG_DIRECTORY, error.message());
    return Status::success();
}

bool isWritableLogDirectory(const std::string &directory) {
    std::error_code error;
    return std::filesystem::is_directory(directory, error) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

Result<std::unique_ptr<LogDirectory>> LogDirectory::open(const std::string &path) {
    (void)makeLogDirectories(path);  // what cannot be made is found missing below
    // A trailing separator would make the last name resolve through a link.
    std::string named = path;
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    auto impl = std::make_unique<Impl>();
    impl->owner.emplace(::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (impl->fd() < 0)
        return Status::failure(USB_ERROR_LOG_DIRECTORY,
                               "cannot open " + path + ": " + std::strerror(errno));
    return std::unique_ptr<LogDirectory>(new LogDirectory(path, std::move(impl)));
}

LogDirectory::~LogDirectory() = default;

Result<int> LogDirectory::createFile(const std::string &name) {
    const int fd = ::openat(impl_->fd(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Status::failure(USB_ERROR_LOG_DIRECTORY, std::strerror(errno));
    return fd;
}

std::vector<LogDirectory::Entry> LogDirectory::files() const {
    std::vector<Entry> entries;
    for (std::string &name : namesIn(impl_->fd())) {
        struct stat info {};
        if (::fstatat(impl_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            entries.push_back({std::move(name), static_cast<std::uintmax_t>(info.st_size)});
        }
    }
    return entries;
}

bool LogDirectory::removeFile(const std::string &name) {
    struct stat info {};
    return ::fstatat(impl_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && ::unlinkat(impl_->fd(), name.c_str(), 0) == 0;
}

bool LogDirectory::isOpenFile(int fd, const std::string &name) const {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 &&
           ::fstatat(impl_->fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace usbcam
