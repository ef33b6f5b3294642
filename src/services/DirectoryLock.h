// DirectoryLock.h - an advisory lock that serialises work on a directory across processes.
//
// Several processes may share one data directory. A DirectoryLock on a lock file beside the
// snapshot directory keeps the captures of all of them apart: one process's purge never runs
// while another's picture is still on its way to the client. Scoped (RAII); one thread.
#ifndef SERVICES_DIRECTORYLOCK_H
#define SERVICES_DIRECTORYLOCK_H

#include <chrono>
#include <cstdint>
#include <string>

#include "services/LockFile.h"

namespace services {

class DirectoryLock {
  public:
    enum class State {
        Held,         // this scope holds the lock (or an outer scope on this thread does)
        Unavailable,  // the lock file cannot be opened or locked here (error() tells why)
        NoDirectory,  // the lock file's directory does not exist: there is nothing to keep apart
        TimedOut,     // another process kept it for longer than the wait
    };

    // Takes an exclusive lock (flock; LockFileEx on Windows) on lockPath, made with mode 0600
    // when missing, never opened through a link and replaced when it is not a regular file
    // of this user (LockFile.h), waiting at most wait (on the clock of portableRuntime(),
    // between tries taken with its sleeps). A scope nested inside one
    // that holds a lock on the same thread (a client callback calling back in) takes nothing and
    // counts as held.
    DirectoryLock(const std::string &lockPath, std::chrono::milliseconds wait);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    State state() const { return m_state; }
    // The system's error code when the state is Unavailable (0 when none was reported).
    int error() const { return m_error; }

  private:
    // Tries until the lock is taken, fails, or wait has passed since start (a tick of
    // portableRuntime()).
    LockAttempt waitForLock(std::uint32_t start, std::chrono::milliseconds wait);

    std::intptr_t m_fd = -1;  // the lock file: a descriptor, or a HANDLE on Windows
    State m_state = State::Unavailable;
    int m_error = 0;
};

}  // namespace services

#endif  // SERVICES_DIRECTORYLOCK_H
