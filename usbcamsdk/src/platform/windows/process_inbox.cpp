// process_inbox.cpp (Windows build) - making, listing and removing the per-process inboxes.
//
// The owner keeps "lock" open (not inheritable; others may read it, and the inbox may be renamed
// and emptied while it is open) with an exclusive LockFileEx lock on its first byte. A tool
// tells a live inbox from one left by an ended process by trying a shared lock on that byte:
// it fails with ERROR_LOCK_VIOLATION while the owner lives; the system drops the owner's lock
// when its process ends, however it ends.
#include "hotplug/process_inbox.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "fc/common/handle_owner.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/inbox_files.h"
#include "hotplug/inbox_names.h"
#include "platform/windows/final_path.h"
#include "platform/windows/wide_path.h"

namespace usbcam {
namespace {

std::string systemError(const std::string &what, DWORD code = ::GetLastError()) {
    return what + ": Windows error " + std::to_string(code);
}

// The names in a directory (without "." and ".."), each with its attributes.
struct Entry {
    std::string name;
    DWORD attributes;
};
std::vector<Entry> entriesOf(const std::string &directory) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(widePath(directory + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = narrowPath(found.cFileName, std::wcslen(found.cFileName));
        if (name != "." && name != "..") entries.push_back({name, found.dwFileAttributes});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

// Waits, a second at most, until the tools have read the replies still in the inbox at path. A
// process that ends right after it applied a request (an unplug that ends its capture) answers
// it all the same: without the wait the reply went with the inbox.
void waitForRepliesToBeRead(const std::string &path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        const std::vector<Entry> entries = entriesOf(path);
        if (std::none_of(entries.begin(), entries.end(),
                         [](const Entry &entry) { return isReplyFileName(entry.name); }))
            return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        ::Sleep(5);
    }
}

// Removes every file of an inbox (never through a link), closes the owner's lock when given
// (the lock file goes with its last handle), then removes the directory.
void removeInboxDirectory(const std::string &path, HANDLE ownLock = INVALID_HANDLE_VALUE) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link or junction under an inbox's name: removed itself, never entered.
        if (ownLock != INVALID_HANDLE_VALUE) ::CloseHandle(ownLock);
        ::RemoveDirectoryW(widePath(path).c_str());
        return;
    }
    for (const Entry &entry : entriesOf(path)) removeInboxFile(path + "\\" + entry.name);
    if (ownLock != INVALID_HANDLE_VALUE) ::CloseHandle(ownLock);
    ::RemoveDirectoryW(widePath(path).c_str());
}

// Whether the owner of the inbox at path still holds its lock. An inbox whose lock file is
// missing is being made or removed: treated as not live, and left alone.
enum class Owner { Live, Ended, Unknown };
Owner ownerOf(const std::string &path) {
    HandleOwner lock(::CreateFileW(widePath(path + "\\" + kInboxLockFile).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!lock.valid()) return Owner::Unknown;
    OVERLAPPED range{};
    if (::LockFileEx(lock.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        ::UnlockFileEx(lock.get(), 0, 1, 0, &range);
        return Owner::Ended;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Owner::Live : Owner::Unknown;
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

std::unique_ptr<ProcessInbox> ProcessInbox::create(const std::string &controlDirectory,
                                                   std::string &why) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name =
        kInboxPrefix + std::to_string(thisProcessId()) + "-" + std::to_string(stamp);
    const std::string hidden = controlDirectory + "\\." + name;
    if (!createPrivateDirectory(widePath(hidden))) {
        why = systemError("cannot make the inbox " + hidden);
        return nullptr;
    }
    const std::string lockPath = hidden + "\\" + kInboxLockFile;
    HandleOwner lock(::CreateFileW(widePath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    OVERLAPPED range{};
    if (!lock.valid() ||
        !::LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &range)) {
        why = systemError("cannot lock " + lockPath);
        removeInboxDirectory(hidden, lock.release());
        return nullptr;
    }
    std::unique_ptr<ProcessInbox> inbox(new ProcessInbox(controlDirectory, name, lock.release()));
    inbox->path_ = hidden;
    return inbox;
}

ProcessInbox::ProcessInbox(std::string controlDirectory, std::string name, Lock lock)
    : controlDirectory_(std::move(controlDirectory)), name_(std::move(name)), lock_(lock) {}

ProcessInbox::~ProcessInbox() {
    const DWORD attributes = ::GetFileAttributesW(widePath(path_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        waitForRepliesToBeRead(path_);
    // Out of the listing first, so that no tool writes into an inbox that is being emptied.
    const std::string gone = controlDirectory_ + "\\.gone-" + name_;
    const bool moved = ::MoveFileExW(widePath(path_).c_str(), widePath(gone).c_str(), 0) != 0;
    removeInboxDirectory(moved ? gone : path_, lock_);
}

std::string ProcessInbox::publish() {
    const std::string listed = controlDirectory_ + "\\" + name_;
    if (!::MoveFileExW(widePath(path_).c_str(), widePath(listed).c_str(), 0)) {
        return systemError("cannot publish the inbox " + listed);
    }
    path_ = listed;
    return "";
}

std::vector<LiveInbox> liveInboxes(const std::string &controlDirectory) {
    std::vector<LiveInbox> inboxes;
    std::vector<std::string> names;
    std::vector<std::string> hidden;  // being made or removed, or left so by a killed process
    for (const Entry &entry : entriesOf(controlDirectory)) {
        const std::string &name = entry.name;
        const bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                               (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (!directory) continue;
        if (pidOfInboxName(name) != 0) {
            names.push_back(name);
        } else if (isHiddenInboxName(name)) {
            hidden.push_back(name);
        }
    }
    for (const std::string &name : hidden) {
        const std::string path = controlDirectory + "\\" + name;
        const Owner owner = ownerOf(path);
        if (owner == Owner::Ended) {
            removeInboxDirectory(path);
        } else if (owner == Owner::Unknown && name.rfind(".gone-", 0) == 0) {
            // Its owner could not remove it while a tool had the lock file open (a deleted
            // file stays until its last handle is closed): removed now if it is empty.
            ::RemoveDirectoryW(widePath(path).c_str());
        }
    }
    for (const std::string &name : names) {
        const std::string path = controlDirectory + "\\" + name;
        switch (ownerOf(path)) {
            case Owner::Live:
                inboxes.push_back({pidOfInboxName(name), path});
                break;
            case Owner::Ended:
                removeInboxDirectory(path);
                break;
            case Owner::Unknown:
                break;
        }
    }
    std::sort(inboxes.begin(), inboxes.end(),
              [](const LiveInbox &a, const LiveInbox &b) { return a.pid < b.pid; });
    return inboxes;
}

bool readSmallFile(const std::string &path, std::string &text, bool followLink, std::size_t limit) {
    HandleOwner file(::CreateFileW(
        widePath(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    if (!file.valid()) {
        errno = errnoOf(::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        errno = errnoOf(::GetLastError());
        return false;
    }
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        size > limit || (!followLink && !opensTheEntryItself(file.get(), path))) {
        errno = 0;
        return false;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            errno = errnoOf(::GetLastError());
            return false;
        }
        if (got == 0) break;
        content.append(buffer, got);
        if (content.size() > limit) return false;
    }
    text = std::move(content);
    return true;
}

}  // namespace usbcam
