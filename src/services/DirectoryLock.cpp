#include "services/DirectoryLock.h"

#include <thread>

#include "services/LockFile.h"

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
    m_fd = openLockFile(lockPath);
    if (m_fd == kNoLockFile) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const LockAttempt attempt = tryLockFile(m_fd);
        if (attempt == LockAttempt::Taken) {
            break;
        }
        if (attempt == LockAttempt::Failed) {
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
    if (m_fd != kNoLockFile) {
        closeLockFile(m_fd);  // releases the lock
    }
}

}  // namespace services
