// hotplug_watcher.cpp (Windows build) - hot-plug requests of usbcam-sim are not watched in
// the Windows build yet: the inbox protocol of the POSIX build relies on flock and inotify.
// The SDK runs without them (USB_Init logs why); the test controls (SimControl.h) plug and
// unplug cameras all the same.
#include "hotplug/hotplug_watcher.h"

#include "hotplug/process_inbox.h"

namespace usbcam {

std::unique_ptr<HotplugWatcher> HotplugWatcher::start(const std::string & /*controlDirectory*/,
                                                      Handler, Lister, std::string &why) {
    why = "the Windows build has no hot-plug inbox";
    return nullptr;
}

HotplugWatcher::~HotplugWatcher() = default;

// The inbox is never made in this build (start() makes no watcher).
ProcessInbox::~ProcessInbox() = default;

}  // namespace usbcam
