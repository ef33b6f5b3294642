#include "services/DirectoryLock.h"

#include <cstdint>

#include "services/LockFile.h"
#include "services/PortableRuntime.h"

namespace services {
namespace {

// Scopes of DirectoryLock that hold a lock on this thread.
thread_local int t_heldScopes = 0;

constexpr std::uint32_t kRetryIntervalMs = 5;
// How often a lock file that was replaced under the lock is opened afresh.
constexpr int kMaxReopens = 8;

}  // namespace

DirectoryLock::DirectoryLock(const std::string &lockPath, std::chrono::milliseconds wait) {
    if (t_heldScopes > 0) {
        ++t_heldScopes;
        m_state = State::Held;
        return;
    }
    // The wait runs on the portable runtime's clock and sleeps, so that a test can let it run
    // out without waiting for it.
    const std::uint32_t start = portableRuntime().millisecondTick();
    for (int opened = 0;; ++opened) {
        m_fd = openLockFile(lockPath);
        if (m_fd == kNoLockFile) {
            m_error = lockFileError();
            if (isMissingDirectory(m_error)) {
                m_state = State::NoDirectory;
            }
            return;
        }
        const LockAttempt attempt = waitForLock(start, wait);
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

LockAttempt DirectoryLock::waitForLock(std::uint32_t start, std::chrono::milliseconds wait) {
    PortableRuntime &runtime = portableRuntime();
    for (;;) {
        const LockAttempt attempt = tryLockFile(m_fd);
        if (attempt == LockAttempt::Taken) {
            return attempt;
        }
        if (attempt == LockAttempt::Failed) {
            m_error = lockFileError();
            return attempt;
        }
        // An unsigned difference stays right across the tick's wrap.
        const std::uint32_t waited = runtime.millisecondTick() - start;
        if (static_cast<std::int64_t>(waited) >= wait.count()) {
            m_state = State::TimedOut;
            return attempt;
        }
        runtime.sleepMilliseconds(kRetryIntervalMs);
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
