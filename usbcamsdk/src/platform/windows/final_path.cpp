// final_path.cpp (Windows build) - telling the entry of a name from what a link there leads to,
// through GetFinalPathNameByHandleW.
#include "platform/windows/final_path.h"

#include "fc/common/handle_owner.h"
#include "platform/windows/wide_path.h"

namespace usbcam {
namespace {

// Returns an empty string when the system can give no path; otherwise it retries with a larger
// buffer until the path fits.
std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::wstring();
        // On success the length excludes the terminating null, so it is below the buffer size; a
        // buffer that is too small yields the needed size with the null counted.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

}  // namespace

// Both paths come from finalPathOf, so links in the directories above resolve alike on each side
// and only a link at the last component makes them differ. Any step that fails gives false.
bool opensTheEntryItself(HANDLE handle, const std::string &path) {
    const std::size_t separator = path.find_last_of("\\/");
    const std::string directory = separator == std::string::npos ? "." : path.substr(0, separator);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // A path ending in a separator names no entry.
    if (name.empty()) return false;
    HandleOwner parent(::CreateFileW(widePath(directory).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.valid()) return false;
    std::wstring expected = finalPathOf(parent.get());
    const std::wstring actual = finalPathOf(handle);
    if (expected.empty() || actual.empty()) return false;
    // A drive root's final path already ends in a backslash, other directories' do not.
    if (expected.back() != L'\\') expected += L'\\';
    expected += widePath(name);
    // TRUE ignores case, as the caller may spell the name differently from the disk.
    return ::CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()),
                                  actual.c_str(), static_cast<int>(actual.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool isOpenFileAt(HANDLE handle, const std::string &path) {
    BY_HANDLE_FILE_INFORMATION open{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &open))
        return true;  // nothing to compare with: the file is taken as the one named
    // Access 0 suffices to query attributes, and full sharing lets other handles keep reading,
    // writing or deleting.
    HandleOwner named(::CreateFileW(widePath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION found{};
    // Volume serial and file index together identify a file, so a replacement under the same name
    // compares unequal.
    return named.valid() && ::GetFileInformationByHandle(named.get(), &found) &&
           open.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
           open.nFileIndexHigh == found.nFileIndexHigh && open.nFileIndexLow == found.nFileIndexLow;
}

}  // namespace usbcam
