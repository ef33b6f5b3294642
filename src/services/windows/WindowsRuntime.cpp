// The portable runtime over Win32 calls, for the Windows build. Paths are UTF-8 here and
// UTF-16 at the system calls. A reparse point (a symbolic link or a junction) is never
// entered: it is listed as a file, and deleting it removes the link, never what it points to.
// A name too long for the entry record is listed as a reference to it (longNameReference),
// never cut. The error codes are GetLastError's.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fc/common/private_security.h"
#include "fc/common/wide_text.h"
#include "services/PortableRuntime.h"

namespace services {
namespace {

bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool isRealDirectory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isReparsePoint(attributes);
}

// path as the system calls take it without the MAX_PATH limit: made absolute ("." and ".."
// resolved) and prefixed "\\?\" ("\\?\UNC\" for a share), so that a tree deeper than
// MAX_PATH is purged completely. A path that has the prefix already is kept.
std::wstring longPath(const std::wstring &path) {
    if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0) return path;
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Where an open handle is: its volume's serial number and its path on that volume, as the
// system resolved the name when it was opened (links followed, unless the handle was opened
// on the link itself); empty when unknown. Only compared, never opened. (FileNameInfo rather
// than GetFinalPathNameByHandleW, which Wine 8 cannot give for a path longer than MAX_PATH.)
std::wstring finalPath(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return std::wstring();
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 2048 * sizeof(WCHAR));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto *name = reinterpret_cast<FILE_NAME_INFO *>(buffer.data());
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, name,
                                           static_cast<DWORD>(buffer.size()))) {
            return std::to_wstring(information.dwVolumeSerialNumber) + L":" +
                   std::wstring(name->FileName, name->FileNameLength / sizeof(WCHAR));
        }
        if (::GetLastError() != ERROR_MORE_DATA) break;
        buffer.resize(sizeof(FILE_NAME_INFO) + 32768 * sizeof(WCHAR));
    }
    return std::wstring();
}

// The final path of the directory at path as it resolves now; empty when unknown.
std::wstring finalPathOf(const std::wstring &path) {
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring result = finalPath(handle);
    ::CloseHandle(handle);
    return result;
}

// True when handle is the entry name of the directory whose final path is directory.
bool isEntryOf(HANDLE handle, std::wstring directory, const std::wstring &name) {
    if (directory.empty()) return false;
    if (directory.back() != L'\\') directory += L'\\';
    const std::wstring expected = directory + name;
    const std::wstring actual = finalPath(handle);
    return !actual.empty() &&
           ::CompareStringOrdinal(actual.c_str(), static_cast<int>(actual.size()), expected.c_str(),
                                  static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// True when handle, opened for path, is the entry that path names in its directory, not an
// entry that a link somewhere resolved the name to: its final path is the final path of
// path's directory with path's last component.
bool opensItself(HANDLE handle, const std::wstring &path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return false;
    std::wstring directory = path.substr(0, slash);
    if (directory.empty() || directory.back() == L':') directory += L'\\';
    return isEntryOf(handle, finalPathOf(directory), path.substr(slash + 1));
}

// A name that does not fit the entry record (DirectoryEntry::name: a name of up to 255 UTF-16
// units takes up to 765 bytes of UTF-8) is handed out as a reference instead: '?' and the 16 hex
// digits of a 64-bit FNV-1a hash of the name's UTF-16 form. No Windows name holds a '?', so a
// reference never names an entry itself; the operations relative to an open directory resolve
// it to the entry of that directory whose name gives it.
constexpr char kReferenceMark = '?';

bool fitsEntryRecord(const wchar_t *name) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    return bytes > 0 && static_cast<size_t>(bytes) <= sizeof(DirectoryEntry{}.name);
}

std::string longNameReference(const wchar_t *name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t *unit = name; *unit != L'\0'; ++unit) {
        hash = (hash ^ static_cast<std::uint16_t>(*unit)) * 1099511628211ull;
    }
    char text[18];
    std::snprintf(text, sizeof text, "%c%016llx", kReferenceMark,
                  static_cast<unsigned long long>(hash));
    return text;
}

// The name of the entry of the directory at directory that reference stands for; empty when
// no entry there gives it (any more).
std::wstring resolveReference(const std::wstring &directory, const std::string &reference) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring name;
    do {
        if (!fitsEntryRecord(found.cFileName) && longNameReference(found.cFileName) == reference) {
            name = found.cFileName;
            break;
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return name;
}

// An open listing: the search handle and the entry that FindFirstFileW already returned.
// It keeps the directory's own path, for the operations relative to it, and its final path
// when it was opened: an entry is deleted or entered only when it is still in that directory,
// so a directory swapped for a link meanwhile leads nowhere outside.
struct Listing {
    std::wstring path;
    std::wstring finalPath;
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW pending{};
    bool hasPending = false;
    ~Listing() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
};

class WindowsRuntime final : public PortableRuntime {
  public:
    DirectoryHandle openDirectory(const char *path) override {
        return openWide(longPath(wideText(path)));
    }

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
        // A name of up to 255 UTF-16 units can take 765 bytes of UTF-8, more than the record
        // holds: such a name is handed out as its reference, never cut.
        const std::string name = fitsEntryRecord(found.cFileName)
                                     ? utf8Text(found.cFileName)
                                     : longNameReference(found.cFileName);
        std::memcpy(entry->name, name.c_str(), name.size() + 1);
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
        return deleteEntry(longPath(wideText(path)), nullptr);
    }

  private:
    // deleteFile's work; with directory (the final path of the listed directory that holds
    // the entry), the entry must be in that directory, else ERROR_CANT_ACCESS_FILE.
    int deleteEntry(const std::wstring &widePath, const Listing *directory) {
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
        if (directory != nullptr &&
            !isEntryOf(handle, directory->finalPath, widePath.substr(directory->path.size() + 1))) {
            ::CloseHandle(handle);
            m_lastError = ERROR_CANT_ACCESS_FILE;
            return -1;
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

    // Removes the empty directory name of the open directory through a handle to it, only
    // when it is a real directory still in that directory (never a link, never through one).
    int removeEntryDirectory(const Listing *directory, const char *name) {
        std::wstring entry;
        if (!entryName(directory, name, &entry)) return -1;
        const std::wstring path = directory->path + L"\\" + entry;
        HANDLE handle = ::CreateFileW(
            path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(-1);
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
            const int result = fail(-1);
            ::CloseHandle(handle);
            return result;
        }
        if (!isRealDirectory(tag.FileAttributes) ||
            !isEntryOf(handle, directory->finalPath, entry)) {
            ::CloseHandle(handle);
            m_lastError = ERROR_CANT_ACCESS_FILE;
            return -1;
        }
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        const bool removed = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                          sizeof disposition) != 0;
        const int result = removed ? 0 : fail(-1);
        ::CloseHandle(handle);
        return result;
    }

  public:
    // The entry name of the open directory, never through a reparse point, and only when the
    // name is that entry itself (not resolved elsewhere) on the directory's own volume.
    DirectoryHandle openSubdirectory(DirectoryHandle directory, const char *name) override {
        std::wstring entry;
        if (!entryName(static_cast<Listing *>(directory), name, &entry)) return nullptr;
        const std::wstring path = static_cast<Listing *>(directory)->path + L"\\" + entry;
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
        Listing *opened = static_cast<Listing *>(openWide(path));
        if (opened == nullptr) return nullptr;
        std::wstring expected = static_cast<Listing *>(directory)->finalPath;
        if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
        expected += entry;
        if (::CompareStringOrdinal(opened->finalPath.c_str(),
                                   static_cast<int>(opened->finalPath.size()), expected.c_str(),
                                   static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL) {
            delete opened;  // not this directory's entry any more
            m_lastError = ERROR_CANT_ACCESS_FILE;
            return nullptr;
        }
        return opened;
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
        const Listing *listing = static_cast<Listing *>(directory);
        std::wstring entry;
        if (!entryName(listing, name, &entry)) return -1;
        return deleteEntry(listing->path + L"\\" + entry, listing);
    }

    int removeDirectoryAt(DirectoryHandle directory, const char *name) override {
        return removeEntryDirectory(static_cast<Listing *>(directory), name);
    }

    int identifyDirectory(DirectoryHandle directory, DirectoryIdentity *identity) override {
        return identifyWide(static_cast<Listing *>(directory)->path, identity);
    }

    // The user's profile directories are private to the user by their inherited access
    // rules; nothing is changed here.
    int restrictToOwner(DirectoryHandle) override { return 0; }

    int removeDirectory(const char *path) override {
        return ::RemoveDirectoryW(longPath(wideText(path)).c_str()) ? 0 : fail(-1);
    }

    int closeDirectory(DirectoryHandle handle) override {
        delete static_cast<Listing *>(handle);
        return 0;
    }

    int makeDirectory(const char *path) override {
        // Private to the user: the Windows form of mode 0700.
        return usbcam::createPrivateDirectory(longPath(wideText(path))) ? 0 : fail(-1);
    }

    // No marks here: a directory is told by its volume and file index alone.
    int markDirectory(DirectoryHandle) override { return 0; }
    int isMarkedDirectory(DirectoryHandle) override { return -1; }

    int renameEntry(const char *from, const char *to) override {
        return ::MoveFileExW(longPath(wideText(from)).c_str(), longPath(wideText(to)).c_str(), 0)
                   ? 0
                   : fail(-1);
    }

    // A reparse point is opened itself, and refused as not a regular file.
    int readSmallFile(const char *path, char *buffer, std::size_t size) override {
        HANDLE handle =
            ::CreateFileW(longPath(wideText(path)).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(-1);
        BY_HANDLE_FILE_INFORMATION information{};
        DWORD read = 0;
        int result = -1;
        if (!::GetFileInformationByHandle(handle, &information)) {
            fail(0);
        } else if ((information.dwFileAttributes &
                    (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            m_lastError = ERROR_CANT_ACCESS_FILE;
        } else if (!::ReadFile(handle, buffer, static_cast<DWORD>(size), &read, nullptr)) {
            fail(0);
        } else {
            result = static_cast<int>(read);
        }
        ::CloseHandle(handle);
        return result;
    }

    int replaceFile(const char *path, const char *data, std::size_t size) override {
        const std::wstring target = longPath(wideText(path));
        const std::wstring temporary = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId());
        usbcam::PrivateSecurity security(usbcam::PrivateSecurity::kFile);
        if (security.error() != 0) {
            m_lastError = static_cast<int>(security.error());
            return -1;
        }
        HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.get(),
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return fail(-1);
        DWORD written = 0;
        const bool full = ::WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) &&
                          written == size;
        ::CloseHandle(handle);
        if (!full || !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            fail(0);
            ::DeleteFileW(temporary.c_str());
            return -1;
        }
        return 0;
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
        listing->finalPath = finalPathOf(path);
        if (listing->finalPath.empty()) {
            return fail<DirectoryHandle>(nullptr);
        }
        listing->search = ::FindFirstFileW((path + L"\\*").c_str(), &listing->pending);
        if (listing->search == INVALID_HANDLE_VALUE) {
            return fail<DirectoryHandle>(nullptr);
        }
        listing->hasPending = true;
        return listing.release();
    }

    // The UTF-16 name of the entry name of directory, a reference (longNameReference)
    // resolved; false, with ERROR_FILE_NOT_FOUND, when no entry there has it.
    bool entryName(const Listing *directory, const char *name, std::wstring *entry) {
        *entry =
            name[0] == kReferenceMark ? resolveReference(directory->path, name) : wideText(name);
        if (entry->empty()) m_lastError = ERROR_FILE_NOT_FOUND;
        return !entry->empty();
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

bool isLinkRefusal(int error) { return error == ERROR_CANT_ACCESS_FILE; }

// The codes of the POSIX form, and Win32's own for a name that is taken.
bool isNameTaken(int error) {
    return error == EEXIST || error == ENOTEMPTY || error == ERROR_ALREADY_EXISTS ||
           error == ERROR_FILE_EXISTS;
}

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
