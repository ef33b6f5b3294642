// The capture lock on Windows: LockFileEx on the lock file, which is never opened through a
// reparse point. Released when the handle is closed.
#include <windows.h>

#include <thread>

#include "services/DirectoryLock.h"
#include "services/windows/WideText.h"

namespace services {
namespace {

// Scopes of DirectoryLock that hold a lock on this thread.
thread_local int t_heldScopes = 0;

constexpr std::chrono::milliseconds kRetryInterval{5};

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

DirectoryLock::DirectoryLock(const std::string &lockPath, std::chrono::milliseconds wait) {
    if (t_heldScopes > 0) {
        ++t_heldScopes;
        m_state = State::Held;
        return;
    }
    HANDLE file = ::CreateFileW(wideText(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    m_fd = reinterpret_cast<std::intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &whole)) {
            break;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION) {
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
    if (m_fd != -1) {
        ::CloseHandle(handleOf(m_fd));  // releases the lock
    }
}

}  // namespace services
