// directory_watch.h - waiting for files to arrive in one directory (the hot-plug inbox).
//
// POSIX: inotify, with an eventfd that stop() writes (platform/posix/directory_watch.cpp).
// Windows: an overlapped ReadDirectoryChangesW call kept pending on a handle of the directory,
// and an event that stop() sets; when the call cannot be made, the directory is read every
// 100 ms instead (platform/windows/directory_watch.cpp).
//
// Ownership: owns its descriptors or handles. Threads: open and destroy on one thread; begin()
// and next() on the one watching thread; stop() on any thread.
#ifndef USBCAMSDK_PLATFORM_DIRECTORY_WATCH_H
#define USBCAMSDK_PLATFORM_DIRECTORY_WATCH_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/impl_ptr.h"

namespace usbcam {

class DirectoryWatch {
  public:
    // Watches the directory at path for files written or renamed into it. The failure's message
    // says what failed ("cannot watch <path>: <reason>").
    static Result<DirectoryWatch> open(const std::string &path);

    // Starts listening; what arrives from here on is reported by next(). Call once, before
    // reading the directory for the files that are there already.
    void begin();

    // What arrived: the names (when the system gives them) and whether the directory must be
    // read again as a whole (the system lost names, or gives none).
    struct Changes {
        std::vector<std::string> names;
        bool readAll = false;
    };
    // Waits for the next changes; nothing once stop() was called (or the wait failed).
    std::optional<Changes> next();

    // Ends the wait of next(), now and for good.
    void stop();

    struct Impl;

  private:
    explicit DirectoryWatch(ImplPtr<Impl> impl) : impl_(std::move(impl)) {}
    ImplPtr<Impl> impl_;
};

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_DIRECTORY_WATCH_H
