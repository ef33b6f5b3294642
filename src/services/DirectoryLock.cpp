#include "services/DirectoryLock.h"

#include <thread>

#include "services/LockFile.h"

namespace services {
namespace {

// Scopes of DirectoryLock that hold a lock on this thread.
thread_local int t_heldScopes = 0;

constexpr std::chrono::milliseconds kRetryInterval{5};
// How often a lock file that was replaced under the lock is opened afresh.
constexpr int kMaxReopens = 8;

}  // namespace

DirectoryLock::DirectoryLock(const std::string &lockPath, std::chrono::milliseconds wait) {
    if (t_heldScopes > 0) {
        ++t_heldScopes;
        m_state = State::Held;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int opened = 0;; ++opened) {
        m_fd = openLockFile(lockPath);
        if (m_fd == kNoLockFile) {
            m_error = lockFileError();
            if (isMissingDirectory(m_error)) {
                m_state = State::NoDirectory;
            }
            return;
        }
        const LockAttempt attempt = waitForLock(deadline);
        if (attempt != LockAttempt::Taken) {
            return;
        }
        // Another process replaced the file between the open and the lock: lock the new one.
        if (lockFileIsAt(m_fd, lockPath)) {
            break;
        }
        closeLockFile(m_fd);
        m_fd = kNoLockFile;
        if (opened == kMaxReopens) {
            return;
        }
    }
    ++t_heldScopes;
    m_state = State::Held;
}

LockAttempt DirectoryLock::waitForLock(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const LockAttempt attempt = tryLockFile(m_fd);
        if (attempt == LockAttempt::Taken) {
            return attempt;
        }
        if (attempt == LockAttempt::Failed) {
            m_error = lockFileError();
            return attempt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_state = State::TimedOut;
            return attempt;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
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
