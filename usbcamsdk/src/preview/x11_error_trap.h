// x11_error_trap.h - catching X errors of the SDK's own display connections.
#ifndef USBCAMSDK_X11_ERROR_TRAP_H
#define USBCAMSDK_X11_ERROR_TRAP_H

#include "preview/x11_includes.h"

namespace usbcam {

// While it exists, X protocol errors on display that arise on the constructing thread are
// kept here instead of reaching the application's handler, and a lost connection no longer
// ends the process. The process-wide error handler is (re)installed by every trap and chains
// to the handler that was there for every other connection. Each SDK display connection is used by
// one thread only, which is what makes the per-thread bookkeeping exact. Create, use and
// destroy on one thread.
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // The first error code caught since the last call (Success when none), cleared.
    int takeError();

    // True once the connection to the server was lost.
    bool connectionLost() const;
};

}  // namespace usbcam

#endif
