// hotplug_watcher.cpp (Windows build) - the watcher's loop over the inbox with
// ReadDirectoryChangesW (what is done with each file found there: hotplug/inbox_requests.cpp).
//
// The thread keeps one overlapped ReadDirectoryChangesW call pending on the inbox and waits for
// it or for the stop event. Every change re-arms the call first and then reads the whole
// inbox, so a change that comes while the inbox is read is seen by the next round, and the
// names in the change records (which may overflow) are never needed. When the call cannot be
// made at all, the thread reads the inbox every kPollInterval instead.
#include "hotplug/hotplug_watcher.h"

#include <cwchar>
#include <vector>

#include "fc/common/handle_owner.h"
#include "hotplug/control_dir.h"
#include "platform/windows/wide_path.h"
#include "sdk/thread_census.h"

namespace usbcam {
namespace {

constexpr DWORD kPollInterval = 100;  // ms, only when ReadDirectoryChangesW is refused
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

std::string systemError(const std::string &what) {
    return what + ": Windows error " + std::to_string(::GetLastError());
}

}  // namespace

std::unique_ptr<HotplugWatcher> HotplugWatcher::start(const std::string &controlDirectory,
                                                      Handler handler, Lister lister, SdkLog &log,
                                                      std::string &why) {
    why = prepareControlDirectory(controlDirectory);
    if (!why.empty()) return nullptr;
    std::unique_ptr<ProcessInbox> inbox = ProcessInbox::create(controlDirectory, why);
    if (!inbox) return nullptr;
    why = inbox->publish();
    if (!why.empty()) return nullptr;
    // Requests written between publish() and the first ReadDirectoryChangesW call are found
    // by the thread's first reading of the inbox, which comes after that call.
    HandleOwner directory(::CreateFileW(
        widePath(inbox->path()).c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!directory.valid()) {
        why = systemError("cannot watch " + inbox->path());
        return nullptr;
    }
    HandleOwner stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop.valid()) {
        why = systemError("CreateEventW");
        return nullptr;
    }
    std::unique_ptr<HotplugWatcher> watcher(
        new HotplugWatcher(std::move(inbox), std::move(handler), std::move(lister), log,
                           SystemHandles{directory.release(), stop.release()}));
    watcher->thread_ =
        std::thread([raw = watcher.get(), member = ThreadCensus::Member()] { raw->run(); });
    return watcher;
}

HotplugWatcher::HotplugWatcher(std::unique_ptr<ProcessInbox> inbox, Handler handler, Lister lister,
                               SdkLog &log, SystemHandles handles)
    : inbox_(std::move(inbox)),
      directory_(inbox_->path()),
      handler_(std::move(handler)),
      lister_(std::move(lister)),
      log_(log),
      handles_(handles) {}

HotplugWatcher::~HotplugWatcher() {
    ::SetEvent(handles_.stop);
    if (thread_.joinable()) thread_.join();
    ::CloseHandle(handles_.stop);
    ::CloseHandle(handles_.directory);
    // inbox_ goes last: unpublished, emptied and removed.
}

void HotplugWatcher::watch() {
    HandleOwner changed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<DWORD> records(16 * 1024 / sizeof(DWORD));  // DWORD-aligned, as the call needs
    OVERLAPPED pending{};
    const auto arm = [&] {
        if (!changed.valid()) return false;
        ::ResetEvent(changed.get());
        pending = OVERLAPPED{};
        pending.hEvent = changed.get();
        return ::ReadDirectoryChangesW(handles_.directory, records.data(),
                                       static_cast<DWORD>(records.size() * sizeof(DWORD)), FALSE,
                                       kWatchedChanges, nullptr, &pending, nullptr) != 0;
    };
    bool armed = arm();
    scanExisting();
    for (;;) {
        const HANDLE waits[2] = {handles_.stop, changed.get()};
        const DWORD woken =
            ::WaitForMultipleObjects(armed ? 2 : 1, waits, FALSE, armed ? INFINITE : kPollInterval);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
        if (armed) {
            DWORD bytes = 0;
            ::GetOverlappedResult(handles_.directory, &pending, &bytes, FALSE);
        }
        armed = arm();
        drainEvents();
    }
    if (armed) {
        // The buffer must outlive the call: cancelled, then waited for.
        ::CancelIoEx(handles_.directory, &pending);
        DWORD bytes = 0;
        ::GetOverlappedResult(handles_.directory, &pending, &bytes, TRUE);
    }
}

void HotplugWatcher::scanExisting() {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(widePath(directory_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(narrowPath(found.cFileName, std::wcslen(found.cFileName)));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::string &name : names) handleFile(name);
}

// A change was reported (or the poll interval passed): the inbox is read again as a whole.
void HotplugWatcher::drainEvents() { scanExisting(); }

}  // namespace usbcam
