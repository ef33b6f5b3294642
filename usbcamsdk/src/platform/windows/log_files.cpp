// log_files.cpp (Windows build) - the SDK log's directory and files on Windows: the
// directories it makes and the files it creates are private to the user (private_security.h,
// the Windows form of 0700 and 0600); the descriptor is the C runtime's, over the file's handle.
// A directory or file with a reparse point (a link, a junction) is never used.
#include "base/log_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cwchar>

#include "fc/common/handle_owner.h"
#include "fc/common/private_security.h"
#include "platform/windows/final_path.h"
#include "platform/windows/find_handle.h"
#include "platform/windows/wide_path.h"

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

// The Windows build holds nothing of the directory but its path (each call refuses a reparse
// point itself).
struct LogDirectory::Impl {};

LogDirectory::LogDirectory(std::string path, std::unique_ptr<Impl> impl)
    : path_(std::move(path)), impl_(std::move(impl)) {}

Status makeLogDirectories(const std::string &directory) {
    const std::wstring path = widePath(directory);
    for (std::size_t end = 0; end <= path.size(); ++end) {
        const bool last = end == path.size();
        if (!last && path[end] != L'\\' && path[end] != L'/') continue;
        const std::wstring partial = path.substr(0, end);
        if (!isDirectoryToMake(partial)) continue;
        if (!createPrivateDirectory(partial) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return Status::failure(USB_ERROR_LOG_DIRECTORY,
                                   "Windows error " + std::to_string(::GetLastError()));
        }
    }
    return Status::success();
}

bool isWritableLogDirectory(const std::string &directory) {
    const std::wstring path = widePath(directory);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           ::_waccess(path.c_str(), 2) == 0;
}

Result<std::unique_ptr<LogDirectory>> LogDirectory::open(const std::string &path) {
    (void)makeLogDirectories(path);  // what cannot be made is found missing below
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // missing, no directory, or a link or junction
        return Status::failure(USB_ERROR_LOG_DIRECTORY, path + " is no directory of its own");
    }
    return std::unique_ptr<LogDirectory>(new LogDirectory(path, std::make_unique<Impl>()));
}

LogDirectory::~LogDirectory() = default;

Result<int> LogDirectory::createFile(const std::string &name) {
    const auto failure = [](DWORD code) {
        return Status::failure(USB_ERROR_LOG_DIRECTORY, "Windows error " + std::to_string(code));
    };
    PrivateSecurity security(PrivateSecurity::kFile);
    if (security.error() != 0) return failure(security.error());
    HandleOwner file(::CreateFileW(widePath(path_ + "\\" + name).c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, security.get(), CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failure(::GetLastError());
    // The C runtime's descriptor owns the handle once it is made.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_APPEND);
    if (fd < 0) return failure(ERROR_TOO_MANY_OPEN_FILES);
    (void)file.release();
    return fd;
}

std::vector<LogDirectory::Entry> LogDirectory::files() const {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const FindHandle search(::FindFirstFileW(widePath(path_ + "\\*").c_str(), &found));
    if (!search.valid()) return entries;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
            0) {
            entries.push_back(
                {narrowPath(found.cFileName, std::wcslen(found.cFileName)),
                 (static_cast<std::uintmax_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
        }
    } while (::FindNextFileW(search.get(), &found));
    return entries;
}

bool LogDirectory::removeFile(const std::string &name) {
    const std::wstring path = widePath(path_ + "\\" + name);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           ::DeleteFileW(path.c_str()) != 0;
}

bool LogDirectory::isOpenFile(int fd, const std::string &name) const {
    return isOpenFileAt(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), path_ + "\\" + name);
}

}  // namespace usbcam
