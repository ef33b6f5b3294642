// The portable runtime over Win32 calls, for the Windows build. Paths are UTF-8 here and
// UTF-16 at the system calls. A reparse point (a symbolic link or a junction) is never
// entered: it is listed as a file, and deleting it removes the link, never what it points to.
// The error codes are GetLastError's.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "services/PortableRuntime.h"
#include "services/windows/WideText.h"

namespace services {
namespace {

bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool isRealDirectory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isReparsePoint(attributes);
}

// The final path of an open handle, without the "\\?\" prefix; empty when unknown.
std::wstring finalPath(HANDLE handle) {
    std::wstring path(1024, L'\0');
    DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size()) return std::wstring();
    path.resize(length);
    if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
    return path;
}

// True when handle, opened for path, is the entry that path names in its directory, not an
// entry that a link somewhere resolved the name to: its final path is the final path of
// path's directory with path's last component.
bool opensItself(HANDLE handle, const std::wstring &path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    std::wstring directory = path.substr(0, slash);
    if (directory.empty() || directory.back() == L':') directory += L'\\';
    HANDLE parent = ::CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (parent == INVALID_HANDLE_VALUE) return false;
    std::wstring expected = finalPath(parent);
    ::CloseHandle(parent);
    if (expected.empty()) return false;
    if (expected.back() != L'\\') expected += L'\\';
    expected += path.substr(slash + 1);
    const std::wstring actual = finalPath(handle);
    return !actual.empty() &&
           ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// An open listing: the search handle and the entry that FindFirstFileW already returned.
// It keeps the directory's own path, for the operations relative to it.
struct Listing {
    std::wstring path;
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW pending{};
    bool hasPending = false;
    ~Listing() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};

class WindowsRuntime final : public PortableRuntime {
  public:
    DirectoryHandle openDirectory(const char *path) override { return openWide(wideText(path)); }

    int findNextFile(DirectoryHandle handle, DirectoryEntry *entry) override {
        Listing *listing = static_cast<Listing *>(handle);
        WIN32_FIND_DATAW found;
        if (listing->hasPending) {
            found = listing->pending;
            listing->hasPending = false;
        } else if (!::FindNextFileW(listing->search, &found)) {
            if (::GetLastError() != ERROR_NO_MORE_FILES) {
                m_lastError = static_cast<int>(::GetLastError());
            }
            return -1;
        }
        std::memset(entry, 0, sizeof *entry);
        const std::string name = utf8Text(found.cFileName);
        std::strncpy(entry->name, name.c_str(), sizeof entry->name - 1);
        entry->type =
            isRealDirectory(found.dwFileAttributes) ? kEntryTypeDirectory : kEntryTypeFile;
        return 0;
    }

    // Deletes the entry itself through a handle that does not follow a reparse point, so that
    // a symbolic link or a junction goes and what it points to stays. A name that the system
    // resolves elsewhere without showing a reparse point (Wine shows a host link to a file as a
    // plain file, and its DeleteFileW would delete the target) is not deleted: -1 with
    // ERROR_CANT_ACCESS_FILE.
    int deleteFile(const char *path) override {
        const std::wstring widePath = wideText(path);
        HANDLE handle = ::CreateFileW(
            widePath.c_str(), DELETE | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(-1);
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool known =
            ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
        if (!known) {
            const int result = fail(-1);
            ::CloseHandle(handle);
            return result;
        }
        if (!isReparsePoint(tag.FileAttributes)) {
            const bool itself = opensItself(handle, widePath);
            if (!itself || (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                ::CloseHandle(handle);
                // A real directory is not a file; a resolved name is not this entry.
                m_lastError = itself ? ERROR_DIRECTORY : ERROR_CANT_ACCESS_FILE;
                return -1;
            }
        }
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        const bool deleted = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                          sizeof disposition) != 0;
        const int result = deleted ? 0 : fail(-1);
        ::CloseHandle(handle);
        return result;
    }

    // The entry name of the open directory, never through a reparse point, and only when the
    // name is that entry itself (not resolved elsewhere) on the directory's own volume.
    DirectoryHandle openSubdirectory(DirectoryHandle directory, const char *name) override {
        const std::wstring path = entryPath(directory, name);
        DirectoryIdentity parent;
        DirectoryIdentity child;
        if (identifyWide(static_cast<Listing *>(directory)->path, &parent) != 0 ||
            identifyWide(path, &child) != 0) {
            return nullptr;
        }
        if (child.device != parent.device) {
            m_lastError = ERROR_NOT_SAME_DEVICE;
            return nullptr;
        }
        return openWide(path);
    }

    DirectoryHandle openParentDirectory(DirectoryHandle directory) override {
        const std::wstring &path = static_cast<Listing *>(directory)->path;
        const size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos || slash == 0) {
            m_lastError = ERROR_PATH_NOT_FOUND;
            return nullptr;
        }
        std::wstring parent = path.substr(0, slash);
        if (parent.back() == L':') parent += L'\\';
        return openWide(parent);
    }

    int deleteFileAt(DirectoryHandle directory, const char *name) override {
        return deleteFile(utf8Text(entryPath(directory, name)).c_str());
    }

    int removeDirectoryAt(DirectoryHandle directory, const char *name) override {
        return ::RemoveDirectoryW(entryPath(directory, name).c_str()) ? 0 : fail(-1);
    }

    int identifyDirectory(DirectoryHandle directory, DirectoryIdentity *identity) override {
        return identifyWide(static_cast<Listing *>(directory)->path, identity);
    }

    // The user's profile directories are private to the user by their inherited access
    // rules; nothing is changed here.
    int restrictToOwner(DirectoryHandle) override { return 0; }

    int removeDirectory(const char *path) override {
        return ::RemoveDirectoryW(wideText(path).c_str()) ? 0 : fail(-1);
    }

    int closeDirectory(DirectoryHandle handle) override {
        delete static_cast<Listing *>(handle);
        return 0;
    }

    int makeDirectory(const char *path) override {
        return ::CreateDirectoryW(wideText(path).c_str(), nullptr) ? 0 : fail(-1);
    }

    int lastError() override { return m_lastError; }

    std::uint32_t millisecondTick() override { return ::GetTickCount(); }

    void sleepMilliseconds(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  private:
    // Opens a listing of the directory at path; null when it is missing, not a directory, or
    // a reparse point (a link or a junction is never entered).
    DirectoryHandle openWide(const std::wstring &path) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return fail<DirectoryHandle>(nullptr);
        }
        if (!isRealDirectory(attributes)) {
            m_lastError = isReparsePoint(attributes) ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY;
            return nullptr;
        }
        auto listing = std::make_unique<Listing>();
        listing->path = path;
        listing->search = ::FindFirstFileW((path + L"\\*").c_str(), &listing->pending);
        if (listing->search == INVALID_HANDLE_VALUE) {
            return fail<DirectoryHandle>(nullptr);
        }
        listing->hasPending = true;
        return listing.release();
    }

    static std::wstring entryPath(DirectoryHandle directory, const char *name) {
        return static_cast<Listing *>(directory)->path + L"\\" + wideText(name);
    }

    // The volume and file index of the directory at path, opened without following a
    // reparse point; a name that resolves elsewhere is refused.
    int identifyWide(const std::wstring &path, DirectoryIdentity *identity) {
        HANDLE handle = ::CreateFileW(
            path.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(-1);
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
        const bool itself = known && opensItself(handle, path);
        const int result = !known ? fail(-1) : 0;
        ::CloseHandle(handle);
        if (result != 0) return result;
        if (!itself || isReparsePoint(information.dwFileAttributes) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            m_lastError = ERROR_CANT_ACCESS_FILE;
            return -1;
        }
        *identity = DirectoryIdentity{};
        identity->device = information.dwVolumeSerialNumber;
        identity->inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                          information.nFileIndexLow;
        identity->mount = information.dwVolumeSerialNumber;
        return 0;
    }

    template <typename T>
    T fail(T result) {
        m_lastError = static_cast<int>(::GetLastError());
        return result;
    }

    int m_lastError = 0;
};

std::atomic<PortableRuntime *> g_replacement{nullptr};

}  // namespace

bool ownedByThisUser(const DirectoryIdentity &) { return true; }

PortableRuntime &systemRuntime() {
    static WindowsRuntime runtime;
    return runtime;
}

PortableRuntime &portableRuntime() {
    PortableRuntime *replacement = g_replacement.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : systemRuntime();
}

void usePortableRuntime(PortableRuntime *runtime) {
    g_replacement.store(runtime, std::memory_order_release);
}

}  // namespace services
