// hotplug_watcher.cpp - the watcher's start and its loop over the inbox, on every system (what
// is done with each file found there: inbox_requests.cpp; the waiting itself:
// platform/directory_watch.h).
#include "hotplug/hotplug_watcher.h"

#include <vector>

#include "base/thread_census.h"
#include "hotplug/control_dir.h"
#include "platform/directory.h"

namespace usbcam {

Result<std::unique_ptr<HotplugWatcher>> HotplugWatcher::start(const std::string &controlDirectory,
                                                              Handler handler, Lister lister,
                                                              SdkLog &log) {
    const Status prepared = prepareControlDirectory(controlDirectory);
    if (!prepared.ok()) return prepared;
    Result<std::unique_ptr<ProcessInbox>> inbox = ProcessInbox::create(controlDirectory);
    if (!inbox.ok()) return inbox.status();
    const Status published = (*inbox)->publish();
    if (!published.ok()) return published;
    // Requests written between publish() and the moment the watch listens are found by the
    // thread's first reading of the inbox, which comes after begin(): none is missed.
    Result<DirectoryWatch> watch = DirectoryWatch::open((*inbox)->path());
    if (!watch.ok()) return watch.status();
    std::unique_ptr<HotplugWatcher> watcher(
        new HotplugWatcher(std::move(inbox).value(), std::move(watch).value(), std::move(handler),
                           std::move(lister), log));
    watcher->thread_ =
        std::thread([raw = watcher.get(), member = ThreadCensus::Member()] { raw->run(); });
    return watcher;
}

HotplugWatcher::HotplugWatcher(std::unique_ptr<ProcessInbox> inbox, DirectoryWatch watch,
                               Handler handler, Lister lister, SdkLog &log)
    : inbox_(std::move(inbox)),
      directory_(inbox_->path()),
      watch_(std::move(watch)),
      handler_(std::move(handler)),
      lister_(std::move(lister)),
      log_(log) {}

HotplugWatcher::~HotplugWatcher() {
    watch_.stop();
    if (thread_.joinable()) thread_.join();
    // watch_ goes next, inbox_ last: unpublished, emptied and removed.
}

void HotplugWatcher::watch() {
    watch_.begin();
    scanExisting();
    while (std::optional<DirectoryWatch::Changes> changes = watch_.next()) {
        for (const std::string &name : changes->names) handleFile(name);
        if (changes->readAll) scanExisting();
    }
}

void HotplugWatcher::scanExisting() {
    Result<Directory> inbox = Directory::open(directory_);
    if (!inbox.ok()) return;
    for (const Directory::Entry &entry : inbox->entries()) {
        if (!entry.directory) handleFile(entry.name);
    }
}

}  // namespace usbcam
