// caller_path.h - a path that the SDK's caller hands over as char* (USB_SetLogToFile's
// directory, USB_Capture's file) or in the environment (the control directory), in the SDK's
// own form. POSIX: the bytes as they are. Windows: a caller's char*
// path is in the active code page (CP_ACP), as the ANSI calls read it, and the environment is
// read in UTF-16; the SDK keeps its paths in UTF-8 and makes them UTF-16 at the system calls.
#ifndef USBCAMSDK_CALLER_PATH_H
#define USBCAMSDK_CALLER_PATH_H

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_path.h"
#endif

namespace usbcam {

// path in the SDK's form; empty when it is not valid text of the active code page.
inline std::string callerPath(const char *path) {
#ifdef _WIN32
    const int size = static_cast<int>(std::char_traits<char>::length(path));
    if (size == 0) return std::string();
    const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, nullptr, 0);
    if (length <= 0) return std::string();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, wide.data(), length);
    return narrowPath(wide.data(), wide.size());
#else
    return path;
#endif
}

// The environment variable name (ASCII) as a path in the SDK's form; empty when it is not set.
inline std::string environmentPath(const char *name) {
#ifdef _WIN32
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t *value = ::_wgetenv(wideName.c_str());
    return value != nullptr ? narrowPath(value, std::char_traits<wchar_t>::length(value))
                            : std::string();
#else
    const char *value = std::getenv(name);
    return value != nullptr ? value : std::string();
#endif
}

}  // namespace usbcam

#endif  // USBCAMSDK_CALLER_PATH_H
