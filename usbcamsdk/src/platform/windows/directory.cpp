// directory.cpp (Windows) - the SDK's directories by path, a reparse point (link, junction)
// refused or removed itself; locks with LockFileEx on the first byte of the lock file.
//
// The owner of a lock keeps its file open (not inheritable; others may read it, and its
// directory may be renamed and emptied while it is open) with an exclusive lock. A shared lock
// on that byte fails with ERROR_LOCK_VIOLATION while the owner lives; the system drops the
// owner's lock when its process ends, however it ends.
#include "platform/directory.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "fc/common/handle_owner.h"
#include "platform/windows/final_path.h"
#include "platform/windows/find_handle.h"
#include "platform/windows/wide_path.h"

namespace usbcam {
namespace {

Status windowsFailure(DWORD code = ::GetLastError()) {
    return Status::failure(USB_ERROR_INTERNAL, "Windows error " + std::to_string(code));
}

bool isRealDirectoryAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

// HandleOwner cannot move: the owner is made in place (emplace) once its Impl exists.
struct FileLock::Impl {
    std::optional<HandleOwner> owner;
    HANDLE file() const { return owner->get(); }
};

struct Directory::Impl {
    std::string path;
};

std::string joinPath(const std::string &directory, const std::string &name) {
    return directory + "\\" + name;
}

Status makePrivateDirectory(const std::string &path, IfExists ifExists) {
    if (createPrivateDirectory(widePath(path))) return Status::success();
    const DWORD error = ::GetLastError();
    if (ifExists == IfExists::Keep && error == ERROR_ALREADY_EXISTS) return Status::success();
    return windowsFailure(error);
}

Result<EntryFacts> inspectEntry(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windowsFailure();
    EntryFacts facts;
    facts.directory = isRealDirectoryAttributes(attributes);
    facts.ownedByThisUser = true;  // the user's own profile
    facts.othersMayWrite = false;
    return facts;
}

Result<FileLock> lockNewFile(const std::string &path) {
    auto impl = makeImpl<FileLock::Impl>();
    impl->owner.emplace(::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    OVERLAPPED range{};
    if (!impl->owner->valid() ||
        !::LockFileEx(impl->file(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &range))
        return windowsFailure();
    return FileLock(std::move(impl));
}

Result<Directory> Directory::open(const std::string &path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windowsFailure();
    if (!isRealDirectoryAttributes(attributes))
        return Status::failure(USB_ERROR_INTERNAL, "not a directory");
    auto impl = makeImpl<Impl>();
    impl->path = path;
    return Directory(std::move(impl));
}

const std::string &Directory::path() const { return impl_->path; }

std::vector<Directory::Entry> Directory::entries() const {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    const FindHandle search(::FindFirstFileW(widePath(impl_->path + "\\*").c_str(), &found));
    if (!search.valid()) return entries;
    do {
        const std::string name = narrowPath(found.cFileName, std::wcslen(found.cFileName));
        if (name != "." && name != "..")
            entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(search.get(), &found));
    return entries;
}

Result<Directory> Directory::openDirectory(const std::string &name) const {
    return open(joinPath(impl_->path, name));
}

Status Directory::removeFile(const std::string &name) const {
    // Opened as the entry itself (a reparse point is not followed), then marked for deletion
    // through the handle, so that a link's target is never what goes.
    const std::string path = joinPath(impl_->path, name);
    HandleOwner file(::CreateFileW(
        widePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return windowsFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return windowsFailure();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return windowsFailure(ERROR_DIRECTORY);
    // A link that Wine opened through (final_path.h) is kept: removing it would remove its target.
    if (!opensTheEntryItself(file.get(), path)) return windowsFailure(ERROR_CANT_ACCESS_FILE);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition))
        return windowsFailure();
    return Status::success();
}

Status Directory::removeDirectory(const std::string &name) const {
    if (!::RemoveDirectoryW(widePath(joinPath(impl_->path, name)).c_str())) return windowsFailure();
    return Status::success();
}

void Directory::removeLink(const std::string &name) const {
    const std::wstring path = widePath(joinPath(impl_->path, name));
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return;
    // A link or junction: removed itself, never entered.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::DeleteFileW(path.c_str());
    }
}

Status Directory::rename(const std::string &from, const std::string &to) const {
    if (!::MoveFileExW(widePath(joinPath(impl_->path, from)).c_str(),
                       widePath(joinPath(impl_->path, to)).c_str(), 0))
        return windowsFailure();
    return Status::success();
}

LockOwner Directory::lockOwner(const std::string &name) const {
    HandleOwner lock(::CreateFileW(widePath(joinPath(impl_->path, name)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!lock.valid()) return LockOwner::Unknown;
    OVERLAPPED range{};
    if (::LockFileEx(lock.get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        ::UnlockFileEx(lock.get(), 0, 1, 0, &range);
        return LockOwner::Ended;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? LockOwner::Live : LockOwner::Unknown;
}

bool Directory::holds(const std::string &name, const FileLock &lock) const {
    return lock.impl() != nullptr && isOpenFileAt(lock.impl()->file(), joinPath(impl_->path, name));
}

}  // namespace usbcam
