// hotplug_watcher.h - the thread that applies usbcam-sim requests to this process.
#ifndef USBCAMSDK_HOTPLUG_WATCHER_H
#define USBCAMSDK_HOTPLUG_WATCHER_H

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hotplug/hotplug_request.h"

namespace usbcam {

// Watches the control directory with inotify. Every request file that appears (and every one
// there at start) is claimed by rename, handed to the handler, answered with a reply file and
// deleted. Owns the inotify descriptor, a wake-up eventfd and the thread; the destructor
// stops and joins. Construct and destroy on any thread but the watcher's own.
class HotplugWatcher {
  public:
    using Handler = std::function<HotplugReply(const HotplugRequest &)>;

    // Prepares the directory and starts the thread; null with the reason in why when the
    // directory cannot be watched.
    static std::unique_ptr<HotplugWatcher> start(const std::string &directory, Handler handler,
                                                 std::string &why);
    ~HotplugWatcher();
    HotplugWatcher(const HotplugWatcher &) = delete;
    HotplugWatcher &operator=(const HotplugWatcher &) = delete;

    const std::string &directory() const { return directory_; }

  private:
    HotplugWatcher(std::string directory, Handler handler, int inotifyFd, int wakeFd);
    void run();
    void scanExisting();
    void drainEvents();
    void handleRequest(const std::string &name);

    std::string directory_;
    Handler handler_;
    int inotifyFd_;
    int wakeFd_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
