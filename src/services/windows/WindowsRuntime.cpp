// The portable runtime over Win32 calls, for the Windows build. Paths are UTF-8 here and
// UTF-16 at the system calls. A reparse point (a symbolic link or a junction) is never
// entered: it is listed as a file, and deleting it removes the link, never what it points to.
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

// An open listing: the search handle and the entry that FindFirstFileW already returned.
struct Listing {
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
        const std::wstring widePath = wideText(path);
        const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return fail<DirectoryHandle>(nullptr);
        }
        if (!isRealDirectory(attributes)) {
            m_lastError = ERROR_DIRECTORY;
            return nullptr;
        }
        auto listing = std::make_unique<Listing>();
        listing->search = ::FindFirstFileW((widePath + L"\\*").c_str(), &listing->pending);
        if (listing->search == INVALID_HANDLE_VALUE) {
            return fail<DirectoryHandle>(nullptr);
        }
        listing->hasPending = true;
        return listing.release();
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
        const std::string name = utf8Text(found.cFileName);
        std::strncpy(entry->name, name.c_str(), sizeof entry->name - 1);
        entry->type =
            isRealDirectory(found.dwFileAttributes) ? kEntryTypeDirectory : kEntryTypeFile;
        return 0;
    }

    // A link to a directory (symbolic or junction) is itself a directory entry: RemoveDirectoryW
    // removes the link alone.
    int deleteFile(const char *path) override {
        const std::wstring widePath = wideText(path);
        const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
        const bool directoryLink = attributes != INVALID_FILE_ATTRIBUTES &&
                                   isReparsePoint(attributes) &&
                                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const BOOL deleted =
            directoryLink ? ::RemoveDirectoryW(widePath.c_str()) : ::DeleteFileW(widePath.c_str());
        return deleted ? 0 : fail(-1);
    }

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
    template <typename T>
    T fail(T result) {
        m_lastError = static_cast<int>(::GetLastError());
        return result;
    }

    int m_lastError = 0;
};

std::atomic<PortableRuntime *> g_replacement{nullptr};

}  // namespace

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
