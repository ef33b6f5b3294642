// inbox_files.cpp (Windows build) - the hot-plug protocol's file operations over Win32: paths
// wide at the calls, a file removed through a handle that does not follow a reparse point, and
// only when that handle is the entry itself.
#include "hotplug/inbox_files.h"

#include <cstring>
#include <vector>

#include "fc/common/handle_owner.h"
#include "platform/windows/final_path.h"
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

std::string inboxFilePath(const std::string &directory, const std::string &name) {
    return directory + "\\" + name;
}

bool claimInboxFile(const std::string &from, const std::string &to) {
    // Renamed through a handle of the entry itself: a reparse point is renamed as it is, and a
    // link that Wine opened through (final_path.h) is left where it is, unclaimed, since Wine
    // would move its target into the inbox instead.
    HandleOwner file(::CreateFileW(
        widePath(from).c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid() || !opensTheEntryItself(file.get(), from)) return false;
    const std::wstring target = widePath(to);
    std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(record.data());
    rename->ReplaceIfExists = FALSE;  // the claimed name is this process's own
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), rename->FileNameLength);
    return ::SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                        static_cast<DWORD>(record.size())) != 0;
}

bool removeInboxFile(const std::string &path) {
    // Opened as the entry itself (a reparse point is not followed), then marked for deletion
    // through the handle, so that a link's target is never what goes.
    HandleOwner file(::CreateFileW(
        widePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    // A link that Wine opened through (final_path.h) is kept: removing it would remove its target.
    if (!opensTheEntryItself(file.get(), path)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

bool isInboxDirectory(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace usbcam
