// posix_names.h (Windows build of fc-collect) - the few POSIX names that the shared files of
// fc-collect use, over Win32: the host name and the short names of the two stop signals.
// Included into every source of fc-collect.exe (windows/Windows.cmake).
#ifndef FC_COLLECT_WINDOWS_POSIX_NAMES_H
#define FC_COLLECT_WINDOWS_POSIX_NAMES_H

#ifdef __cplusplus
#include <windows.h>

#include <csignal>
#include <cstddef>

#define HOST_NAME_MAX 256

// This computer's NetBIOS name.
inline int gethostname(char *name, std::size_t size) {
    DWORD length = static_cast<DWORD>(size);
    return ::GetComputerNameA(name, &length) ? 0 : -1;
}

// "INT" for SIGINT (Ctrl+C), "TERM" for SIGTERM (Ctrl+Break, the console closed).
inline const char *sigabbrev_np(int signal) {
    return signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "UNKNOWN";
}
#endif

#endif
