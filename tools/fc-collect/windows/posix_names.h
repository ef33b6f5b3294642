// posix_names.h (Windows build of fc-collect) - the few POSIX names that the shared files of
// fc-collect use, over Win32: the host name, the short names of the two stop signals, and
// link and unlink for std::filesystem's wide paths (the face check's refused pictures).
// Included into every source of fc-collect.exe (windows/Windows.cmake).
#ifndef FC_COLLECT_WINDOWS_POSIX_NAMES_H
#define FC_COLLECT_WINDOWS_POSIX_NAMES_H

#ifdef __cplusplus
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cwchar>

#define HOST_NAME_MAX 256

// This computer's NetBIOS name.
inline int gethostname(char *name, std::size_t size) {
    DWORD length = static_cast<DWORD>(size);
    return ::GetComputerNameA(name, &length) ? 0 : -1;
}

// A second name for the file at from; fails with EEXIST when to exists (nothing is replaced).
inline int link(const wchar_t *from, const wchar_t *to) {
    if (::CreateHardLinkW(to, from, nullptr)) return 0;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS      ? EEXIST
            : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                                                                             : EACCES;
    return -1;
}

// Removes a name of a file.
inline int unlink(const wchar_t *path) { return ::_wunlink(path); }

// "INT" for SIGINT (Ctrl+C), "TERM" for SIGTERM (Ctrl+Break, the console closed).
inline const char *sigabbrev_np(int signal) {
    return signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "UNKNOWN";
}
#endif

#endif
