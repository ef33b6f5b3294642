// wide_path.h - UTF-8 paths of the SDK as the UTF-16 paths of the Win32 calls.
#ifndef USBCAMSDK_WINDOWS_WIDE_PATH_H
#define USBCAMSDK_WINDOWS_WIDE_PATH_H

#include <windows.h>

#include <string>

#include "fc/common/private_security.h"
#include "fc/common/wide_text.h"

namespace usbcam {

// The conversions are fc_common's (wide_text.h): invalid bytes and unpaired surrogates become
// U+FFFD, as MultiByteToWideChar and WideCharToMultiByte make them.
inline std::wstring widePath(const std::string &path) { return services::wideText(path); }

// A UTF-16 name of the system as UTF-8.
inline std::string narrowPath(const wchar_t *wide, std::size_t length) {
    return services::utf8Text(std::wstring(wide, length));
}

// True when a file may take the place of target: nothing is there, or a file on a disk, or a
// reparse point (a link, replaced and never followed). A directory or a device (under Wine, a
// host's /dev/null is one) is left as it is.
inline bool replaceableTarget(const std::wstring &target) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    const HANDLE existing = ::CreateFileW(
        target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return false;
    const bool onDisk = ::GetFileType(existing) == FILE_TYPE_DISK;
    ::CloseHandle(existing);
    return onDisk;
}

// Writes data to path through a temporary file beside it (binary, never through a link
// left at the temporary name, private to the user: private_security.h), then moves it over path
// with MoveFileExW, replacing an existing file or link; anything else at path (replaceableTarget)
// is kept and the write fails with ERROR_ACCESS_DENIED. Returns 0 on success, else the Win32 error
// code.
inline DWORD writeFileReplacing(const std::string &path, const void *data, std::size_t size) {
    static volatile LONG sequence = 0;
    const std::wstring target = widePath(path);
    if (!replaceableTarget(target)) return ERROR_ACCESS_DENIED;
    const std::wstring temporary = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(::InterlockedIncrement(&sequence));
    PrivateSecurity security(PrivateSecurity::kFile);
    if (security.error() != 0) return security.error();
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
    const auto *bytes = static_cast<const unsigned char *>(data);
    DWORD error = 0;
    while (size > 0 && error == 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
            error = ::GetLastError() != 0 ? ::GetLastError() : ERROR_WRITE_FAULT;
        }
        bytes += written;
        size -= written;
    }
    if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
    if (error == 0 && !replaceableTarget(target)) error = ERROR_ACCESS_DENIED;
    if (error == 0 && !::MoveFileExW(temporary.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
    }
    if (error != 0) ::DeleteFileW(temporary.c_str());
    return error;
}

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOWS_WIDE_PATH_H
