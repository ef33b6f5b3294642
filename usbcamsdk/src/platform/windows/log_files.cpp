// log_files.cpp (Windows build) - the SDK log's directory and files on Windows: the
// directories it makes and the files it creates are private to the user (private_security.h,
// the Windows form of 0700 and 0600); the descriptor is the C runtime's, over the file's handle.
#include "sdk/log_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform/windows/wide_path.h"
#include "private_security.h"

namespace usbcam {
namespace {

// False for what names no directory to make: "", a drive ("C:"), a path ending in a separator
// and the "\\\\server\\share" prefix of a network path.
bool isDirectoryToMake(const std::wstring &partial) {
    if (partial.empty() || partial.back() == L':' || partial.back() == L'\\' ||
        partial.back() == L'/') {
        return false;
    }
    if (partial.rfind(L"\\\\", 0) != 0) return true;
    std::size_t separators = 0;
    for (const wchar_t c : partial) separators += c == L'\\' || c == L'/';
    return separators >= 4;
}

}  // namespace

void makeLogDirectories(const std::string &directory, std::error_code &error) {
    const std::wstring path = widePath(directory);
    for (std::size_t end = 0; end <= path.size(); ++end) {
        const bool last = end == path.size();
        if (!last && path[end] != L'\\' && path[end] != L'/') continue;
        const std::wstring partial = path.substr(0, end);
        if (!isDirectoryToMake(partial)) continue;
        if (!createPrivateDirectory(partial) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
            return;
        }
    }
    error.clear();
}

bool isWritableLogDirectory(const std::string &directory) {
    const std::wstring path = widePath(directory);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           ::_waccess(path.c_str(), 2) == 0;
}

int openLogFile(const std::string &path) {
    PrivateSecurity security(PrivateSecurity::kFile);
    if (security.error() != 0) return -1;
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      security.get(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_APPEND);
    if (fd < 0) ::CloseHandle(file);
    return fd;
}

}  // namespace usbcam
