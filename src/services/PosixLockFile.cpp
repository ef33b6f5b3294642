// The capture lock's file on POSIX: flock on a file that is never opened through a link.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "services/LockFile.h"

namespace services {

std::intptr_t openLockFile(const std::string &lockPath) {
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    return fd < 0 ? kNoLockFile : fd;
}

LockAttempt tryLockFile(std::intptr_t file) {
    for (;;) {
        if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return LockAttempt::Taken;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Failed;
    }
}

void closeLockFile(std::intptr_t file) { ::close(static_cast<int>(file)); }

}  // namespace services
