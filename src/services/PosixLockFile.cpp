// The capture lock's file on POSIX: flock on a regular file of this user that is never opened
// through a link. Whatever else is found under the lock file's name (a link, a dangling link,
// a directory, a FIFO, a file of another user) is replaced by a fresh private file, so that the
// lock cannot be turned off by something planted there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/LockFile.h"

namespace services {
namespace {

constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// The lock file is usable: a regular file of this user.
bool usable(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// Puts a fresh private file in place of what is at lockPath: made beside it under a name of
// this process, then renamed over it (which replaces a link itself, never its target); an
// empty directory in the way is removed first. False with errno set when it cannot.
bool replaceLockFile(const std::string &lockPath) {
    const std::string fresh = lockPath + ".new-" + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    const int fd = ::open(fresh.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    if (::rename(fresh.c_str(), lockPath.c_str()) == 0) {
        return true;
    }
    if ((errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) &&
        ::rmdir(lockPath.c_str()) == 0 && ::rename(fresh.c_str(), lockPath.c_str()) == 0) {
        return true;
    }
    const int error = errno;
    ::unlink(fresh.c_str());
    errno = error;
    return false;
}

}  // namespace

std::intptr_t openLockFile(const std::string &lockPath) {
    if (lockPath.empty()) {
        errno = ENOENT;
        return kNoLockFile;
    }
    int fd = ::open(lockPath.c_str(), kOpenFlags | O_CREAT, 0600);
    if (fd >= 0 && usable(fd)) {
        ::fchmod(fd, 0600);
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO && errno != EACCES &&
               errno != EPERM && errno != EWOULDBLOCK) {
        return kNoLockFile;
    }
    if (!replaceLockFile(lockPath)) {
        return kNoLockFile;
    }
    fd = ::open(lockPath.c_str(), kOpenFlags, 0600);
    if (fd >= 0 && !usable(fd)) {
        ::close(fd);
        errno = EINVAL;
        return kNoLockFile;
    }
    return fd < 0 ? kNoLockFile : fd;
}

LockAttempt tryLockFile(std::intptr_t file) {
    for (;;) {
        if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return LockAttempt::Taken;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Failed;
    }
}

bool lockFileIsAt(std::intptr_t file, const std::string &lockPath) {
    struct stat open;
    struct stat named;
    return ::fstat(static_cast<int>(file), &open) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int lockFileError() { return errno; }

bool isMissingDirectory(int error) { return error == ENOENT || error == ENOTDIR; }

void closeLockFile(std::intptr_t file) { ::close(static_cast<int>(file)); }

}  // namespace services
