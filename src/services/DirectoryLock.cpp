#include "services/DirectoryLock.h"

#include "services/LockFile.h"
#include "services/PortableRuntime.h"

namespace services {
namespace {

// Scopes of DirectoryLock that hold a lock on this thread.
thread_local int t_heldScopes = 0;

constexpr std::uint32_t kRetryIntervalMs = 5;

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
    // The wait runs on the portable runtime's clock and sleeps, so that a test can let it run
    // out without waiting for it.
    PortableRuntime &runtime = portableRuntime();
    const std::uint32_t start = runtime.millisecondTick();
    for (;;) {
        const LockAttempt attempt = tryLockFile(m_fd);
        if (attempt == LockAttempt::Taken) {
            break;
        }
        if (attempt == LockAttempt::Failed) {
            return;
        }
        // An unsigned difference stays right across the tick's wrap.
        const std::uint32_t waited = runtime.millisecondTick() - start;
        if (static_cast<std::int64_t>(waited) >= wait.count()) {
            m_state = State::TimedOut;
            return;
        }
        runtime.sleepMilliseconds(kRetryIntervalMs);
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
