// process.cpp (Windows) - this process's id and program name; caller paths from the active
// code page and the environment in UTF-16, both made UTF-8.
#include "platform/process.h"

#include <windows.h>

#include <cstdlib>

#include "platform/windows/wide_path.h"

namespace usbcam {

long thisProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::string thisProgramName() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "?";
    DWORD start = length;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
    // Without ".exe", so that `usbcam-sim list` names a program as on other systems.
    DWORD end = length;
    if (end - start > 4 &&
        ::CompareStringOrdinal(path + end - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL)
        end -= 4;
    return narrowPath(path + start, end - start);
}

std::string callerPath(const char *path) {
    const int size = static_cast<int>(std::char_traits<char>::length(path));
    if (size == 0) return std::string();
    const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, nullptr, 0);
    if (length <= 0) return std::string();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, size, wide.data(), length);
    return narrowPath(wide.data(), wide.size());
}

std::string environmentPath(const char *name) {
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t *value = ::_wgetenv(wideName.c_str());
    return value != nullptr ? narrowPath(value, std::char_traits<wchar_t>::length(value))
                            : std::string();
}

std::string defaultControlDirectory() {
    const std::string temp = environmentPath("TEMP");
    return (temp.empty() ? std::string("C:\\Windows\\Temp") : temp) + "\\usbcamsim";
}

}  // namespace usbcam
