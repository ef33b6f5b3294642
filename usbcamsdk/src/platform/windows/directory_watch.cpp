// directory_watch.cpp (Windows) - ReadDirectoryChangesW on the directory, and a stop event.
//
// One overlapped ReadDirectoryChangesW call is kept pending on the directory. Every change
// re-arms the call first and then has the directory read as a whole, so a change that comes
// while it is read is seen by the next round, and the names in the change records (which may
// overflow) are never needed. When the call cannot be made at all, the directory is read every
// kPollInterval instead.
#include "platform/directory_watch.h"

#include <optional>
#include <vector>

#include "fc/common/handle_owner.h"
#include "platform/windows/wide_path.h"

namespace usbcam {
namespace {

constexpr DWORD kPollInterval = 100;  // ms, only when ReadDirectoryChangesW is refused
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

Status windowsFailure(const std::string &what) {
    return Status::failure(USB_ERROR_INTERNAL,
                           what + ": Windows error " + std::to_string(::GetLastError()));
}

}  // namespace

// HandleOwner cannot move: the owners are made in place (emplace) once the Impl exists.
struct DirectoryWatch::Impl {
    std::optional<HandleOwner> directory;  // FILE_FLAG_OVERLAPPED
    std::optional<HandleOwner> stop;       // manual-reset event that stop() sets
    std::optional<HandleOwner> changed;    // the pending call's event
    std::vector<DWORD> records = std::vector<DWORD>(16 * 1024 / sizeof(DWORD));  // DWORD-aligned
    OVERLAPPED pending{};
    bool armed = false;

    bool arm() {
        if (!changed->valid()) return false;
        ::ResetEvent(changed->get());
        pending = OVERLAPPED{};
        pending.hEvent = changed->get();
        return ::ReadDirectoryChangesW(directory->get(), records.data(),
                                       static_cast<DWORD>(records.size() * sizeof(DWORD)), FALSE,
                                       kWatchedChanges, nullptr, &pending, nullptr) != 0;
    }

    ~Impl() {
        if (armed) {
            // The buffer must outlive the call: cancelled, then waited for.
            ::CancelIoEx(directory->get(), &pending);
            DWORD bytes = 0;
            ::GetOverlappedResult(directory->get(), &pending, &bytes, TRUE);
        }
    }
};

Result<DirectoryWatch> DirectoryWatch::open(const std::string &path) {
    auto impl = makeImpl<Impl>();
    impl->directory.emplace(::CreateFileW(
        widePath(path).c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!impl->directory->valid()) return windowsFailure("cannot watch " + path);
    impl->stop.emplace(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!impl->stop->valid()) return windowsFailure("CreateEventW");
    impl->changed.emplace(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return DirectoryWatch(std::move(impl));
}

void DirectoryWatch::begin() { impl_->armed = impl_->arm(); }

std::optional<DirectoryWatch::Changes> DirectoryWatch::next() {
    Impl &watch = *impl_;
    const HANDLE waits[2] = {watch.stop->get(), watch.changed->get()};
    const DWORD woken = ::WaitForMultipleObjects(watch.armed ? 2 : 1, waits, FALSE,
                                                 watch.armed ? INFINITE : kPollInterval);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) return std::nullopt;
    if (watch.armed) {
        DWORD bytes = 0;
        ::GetOverlappedResult(watch.directory->get(), &watch.pending, &bytes, FALSE);
    }
    watch.armed = watch.arm();
    // A change was reported (or the poll interval passed): the directory is read as a whole.
    Changes changes;
    changes.readAll = true;
    return changes;
}

void DirectoryWatch::stop() { ::SetEvent(impl_->stop->get()); }

}  // namespace usbcam
