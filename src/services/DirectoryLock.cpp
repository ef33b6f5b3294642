#include "services/DirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace services {
namespace {

// Scopes of DirectoryLock that hold a lock on this thread.
thread_local int t_heldScopes = 0;

constexpr std::chrono::milliseconds kRetryInterval{5};

}  // namespace

DirectoryLock::DirectoryLock(const std::string &lockPath, std::chrono::milliseconds wait) {
    if (t_heldScopes > 0) {
        ++t_heldScopes;
        m_state = State::Held;
        return;
    }
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return;
    }
    m_fd = fd;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_state = State::TimedOut;
            return;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    ++t_heldScopes;
    m_state = State::Held;
}

DirectoryLock::~DirectoryLock() {
    if (m_state == State::Held) {
        --t_heldScopes;
    }
    if (m_fd >= 0) {
        ::close(static_cast<int>(m_fd));  // releases the lock
    }
}

}  // namespace services
