// directory.cpp (POSIX) - the SDK's directories through descriptors opened with O_NOFOLLOW and
// the *at() calls on them; locks with flock.
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "fc/common/file_descriptor.h"
#include "platform/posix/names_in.h"

namespace usbcam {
namespace {

// Works on directories through open descriptors and uses flock to tell whether a lock file's owner
// still lives. Directory::open and openDirectory produce the descriptor that the later calls
// resolve names against, so they keep reaching the same directory after its path is renamed.
// lockNewFile makes a lock, lockOwner probes one by name, and holds checks that a name still leads
// to a given lock. Failures that are returned carry the text of errno, so systemFailure has to run
// before another call can change it.
Status systemFailure() { return Status::failure(USB_ERROR_INTERNAL, std::strerror(errno)); }

int openDirectoryAt(int parent, const std::string &name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// FileDescriptor cannot move: each owner is made in place (emplace) once its Impl exists.
struct FileLock::Impl {
    // The flock belongs to this open file description, so the lock lasts only while the descriptor
    // stays open.
    std::optional<FileDescriptor> owner;
    int fd() const { return owner->get(); }
};

struct Directory::Impl {
    std::string path;
    std::optional<FileDescriptor> owner;
    int fd() const { return owner->get(); }
};

std::string joinPath(const std::string &directory, const std::string &name) {
    return directory + "/" + name;
}

Status makePrivateDirectory(const std::string &path, IfExists ifExists) {
    // EEXIST says only that the name is taken, perhaps by a file or a link; inspectEntry tells
    // which.
    if (::mkdir(path.c_str(), 0700) == 0 || (ifExists == IfExists::Keep && errno == EEXIST))
        return Status::success();
    return systemFailure();
}

Result<EntryFacts> inspectEntry(const std::string &path) {
    struct stat info {};
    // lstat describes a link itself, so a link to a directory gets directory == false.
    if (::lstat(path.c_str(), &info) != 0) return systemFailure();
    EntryFacts facts;
    facts.directory = S_ISDIR(info.st_mode);
    facts.ownedByThisUser = info.st_uid == ::getuid();
    // Either write bit is enough: mode 0775 gives true through the group bit, 0755 gives false.
    facts.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return facts;
}

Result<FileLock> lockNewFile(const std::string &path) {
    auto impl = makeImpl<FileLock::Impl>();
    // O_EXCL fails on a name that exists, even a dangling link, so two callers cannot both create
    // the same lock file.
    impl->owner.emplace(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (impl->fd() < 0 || ::flock(impl->fd(), LOCK_EX | LOCK_NB) != 0) return systemFailure();
    return FileLock(std::move(impl));
}

Result<Directory> Directory::open(const std::string &path) {
    auto impl = makeImpl<Impl>();
    impl->path = path;
    impl->owner.emplace(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (impl->fd() < 0) return systemFailure();
    return Directory(std::move(impl));
}

const std::string &Directory::path() const { return impl_->path; }

std::vector<Directory::Entry> Directory::entries() const {
    std::vector<Entry> entries;
    for (std::string &name : namesIn(impl_->fd())) {
        // An entry that vanished since the listing fails fstatat and is still returned, as a
        // non-directory. The type is worked out before name is moved from.
        struct stat info {};
        const bool directory =
            ::fstatat(impl_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode);
        entries.push_back({std::move(name), directory});
    }
    return entries;
}

Result<Directory> Directory::openDirectory(const std::string &name) const {
    auto impl = makeImpl<Impl>();
    // The joined path is only what path() reports; the open itself goes through the parent's
    // descriptor.
    impl->path = joinPath(impl_->path, name);
    impl->owner.emplace(openDirectoryAt(impl_->fd(), name));
    if (impl->fd() < 0) return systemFailure();
    return Directory(std::move(impl));
}

Status Directory::removeFile(const std::string &name) const {
    if (::unlinkat(impl_->fd(), name.c_str(), 0) != 0) return systemFailure();
    return Status::success();
}

Status Directory::removeDirectory(const std::string &name) const {
    if (::unlinkat(impl_->fd(), name.c_str(), AT_REMOVEDIR) != 0) return systemFailure();
    return Status::success();
}

void Directory::removeLink(const std::string &name) const {
    struct stat info {};
    if (::fstatat(impl_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        ::unlinkat(impl_->fd(), name.c_str(), 0);
}

Status Directory::rename(const std::string &from, const std::string &to) const {
    if (::renameat(impl_->fd(), from.c_str(), impl_->fd(), to.c_str()) != 0) return systemFailure();
    return Status::success();
}

LockOwner Directory::lockOwner(const std::string &name) const {
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
    FileDescriptor fd(
        ::openat(impl_->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return LockOwner::Unknown;
    // A shared lock is refused while the owner holds its exclusive one, yet probes running at the
    // same time do not block each other or pass for an owner.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return LockOwner::Ended;
    return errno == EWOULDBLOCK ? LockOwner::Live : LockOwner::Unknown;
}

bool Directory::holds(const std::string &name, const FileLock &lock) const {
    if (lock.impl() == nullptr) return false;
    struct stat held {};
    struct stat found {};
    // Device and inode together identify a file, so a new file under the old name does not match.
    return ::fstat(lock.impl()->fd(), &held) == 0 &&
           ::fstatat(impl_->fd(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == found.st_dev && held.st_ino == found.st_ino;
}

}  // namespace usbcam
