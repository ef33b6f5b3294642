// LockFile.h - the system's part of DirectoryLock: a lock file opened without following a
// link, and one try at its exclusive lock. PosixLockFile.cpp (flock), windows/WindowsLockFile.cpp
// (LockFileEx). The handle is an int descriptor or a Windows HANDLE, held as an integer.
#ifndef SERVICES_LOCKFILE_H
#define SERVICES_LOCKFILE_H

#include <cstdint>
#include <string>

namespace services {

constexpr std::intptr_t kNoLockFile = -1;

// Opens lockPath for locking, made with mode 0600 when missing, never through a link and
// without blocking; what is not a regular file of this user there is replaced by a fresh one.
// kNoLockFile when it cannot be opened (lockFileError() tells why).
std::intptr_t openLockFile(const std::string &lockPath);

enum class LockAttempt {
    Taken,   // this handle now holds the exclusive lock
    Busy,    // another handle holds it: try again later
    Failed,  // it cannot be locked here
};

// One try at the exclusive lock, without waiting.
LockAttempt tryLockFile(std::intptr_t file);

// True when the file is still the one at lockPath (another process may have replaced it
// between the open and the lock: a lock on the file it replaced keeps nobody out).
bool lockFileIsAt(std::intptr_t file, const std::string &lockPath);

// The system's code (errno; GetLastError on Windows) of the last failed call above.
int lockFileError();

// True when error says that the lock file's directory does not exist (ENOENT, ENOTDIR; on
// Windows ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool isMissingDirectory(int error);

// Closes the handle, which releases its lock.
void closeLockFile(std::intptr_t file);

}  // namespace services

#endif  // SERVICES_LOCKFILE_H
