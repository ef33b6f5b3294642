// LockFile.h - the system's part of DirectoryLock: a lock file opened without following a
// link, and one try at its exclusive lock. PosixLockFile.cpp (flock), windows/WindowsLockFile.cpp
// (LockFileEx). The handle is an int descriptor or a Windows HANDLE, held as an integer.
#ifndef SERVICES_LOCKFILE_H
#define SERVICES_LOCKFILE_H

#include <cstdint>
#include <string>

namespace services {

constexpr std::intptr_t kNoLockFile = -1;

// Opens lockPath for locking, made with mode 0600 when missing, never through a link;
// kNoLockFile when it cannot be opened.
std::intptr_t openLockFile(const std::string &lockPath);

enum class LockAttempt {
    Taken,   // this handle now holds the exclusive lock
    Busy,    // another handle holds it: try again later
    Failed,  // it cannot be locked here
};

// One try at the exclusive lock, without waiting.
LockAttempt tryLockFile(std::intptr_t file);

// Closes the handle, which releases its lock.
void closeLockFile(std::intptr_t file);

}  // namespace services

#endif  // SERVICES_LOCKFILE_H
