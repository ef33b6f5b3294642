// The capture lock's file on Windows: LockFileEx on a file that is never opened through a
// reparse point.
#include <windows.h>

#include "fc/common/wide_text.h"
#include "services/LockFile.h"

namespace services {
namespace {

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

std::intptr_t openLockFile(const std::string &lockPath) {
    const HANDLE file =
        ::CreateFileW(wideText(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoLockFile : reinterpret_cast<std::intptr_t>(file);
}

LockAttempt tryLockFile(std::intptr_t file) {
    OVERLAPPED whole{};
    if (::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &whole)) {
        return LockAttempt::Taken;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::Busy : LockAttempt::Failed;
}

// A lock file that is open cannot be replaced on Windows (it is not shared for deletion).
bool lockFileIsAt(std::intptr_t, const std::string &) { return true; }

int lockFileError() { return static_cast<int>(::GetLastError()); }

bool isMissingDirectory(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void closeLockFile(std::intptr_t file) { ::CloseHandle(handleOf(file)); }

}  // namespace services
