// files.cpp (Windows) - the SDK's path-wide file operations over Win32: paths wide at the
// calls, a file renamed or removed through a handle that does not follow a reparse point, and
// only when that handle is the entry itself (final_path.h).
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "fc/common/handle_owner.h"
#include "platform/directory.h"
#include "platform/limit_text.h"
#include "platform/windows/final_path.h"
#include "platform/windows/wide_path.h"

namespace usbcam {
namespace {

Status windowsFailure(DWORD code = ::GetLastError()) {
    return Status::failure(USB_ERROR_INTERNAL, "Windows error " + std::to_string(code));
}

// The reason of a failed read as the C library words it ("No such file or directory"), as the
// POSIX form gives it.
Status readFailure(DWORD error = ::GetLastError()) {
    int code = EIO;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            code = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            code = EACCES;
            break;
        default:
            break;
    }
    return Status::failure(USB_ERROR_INTERNAL, std::strerror(code));
}

}  // namespace

Status claimFile(const std::string &from, const std::string &to) {
    // Renamed through a handle of the entry itself: a reparse point is renamed as it is, and a
    // link that Wine opened through (final_path.h) is left where it is, unclaimed, since Wine
    // would move its target into the inbox instead.
    HandleOwner file(::CreateFileW(
        widePath(from).c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return windowsFailure();
    if (!opensTheEntryItself(file.get(), from)) return windowsFailure(ERROR_CANT_ACCESS_FILE);
    const std::wstring target = widePath(to);
    std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(record.data());
    rename->ReplaceIfExists = FALSE;  // the claimed name is this process's own
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), rename->FileNameLength);
    if (!::SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                      static_cast<DWORD>(record.size())))
        return windowsFailure();
    return Status::success();
}

Status removeFileItself(const std::string &path) {
    const std::size_t separator = path.find_last_of("\\/");
    Result<Directory> directory =
        Directory::open(separator == std::string::npos ? "." : path.substr(0, separator));
    if (!directory.ok()) return directory.status();
    return directory->removeFile(separator == std::string::npos ? path
                                                                : path.substr(separator + 1));
}

bool isRealDirectory(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

Result<std::string> readSmallFile(const std::string &path, const SmallFileRead &how) {
    // A Windows build has no owner check (how.ownOnly): the files live in the user's profile.
    HandleOwner file(::CreateFileW(
        widePath(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (how.followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    if (!file.valid()) return readFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return readFailure();
    const Status refused = Status::failure(USB_ERROR_INTERNAL,
                                           "not a regular file of at most " + limitText(how.limit));
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        size > how.limit || (!how.followLink && !opensTheEntryItself(file.get(), path))) {
        return refused;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return readFailure();
        if (got == 0) break;
        content.append(buffer, got);
        if (content.size() > how.limit) return refused;
    }
    return content;
}

Status writeFileAtomically(const std::string &directory, const std::string &name,
                           const std::string &content) {
    const std::string target = directory + "\\" + name;
    const DWORD error = writeFileReplacing(target, content.data(), content.size());
    if (error != 0) return windowsFailure(error).within("cannot write " + target);
    return Status::success();
}

}  // namespace usbcam
