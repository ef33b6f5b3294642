// x11_error_trap.cpp - the chained X error handler.
#include "preview/x11_error_trap.h"

#include <atomic>
#include <mutex>

namespace usbcam {

namespace {

// The display connection of the SDK used by this thread, and what went wrong on it.
thread_local Display *tOwnDisplay = nullptr;
thread_local int tFirstError = Success;
thread_local bool tConnectionLost = false;

// The handler that was installed before ours; every error that is not ours goes there.
std::atomic<XErrorHandler> gPreviousHandler{nullptr};
std::atomic<XIOErrorHandler> gPreviousIoHandler{nullptr};
std::mutex gInstallMutex;

int sdkErrorHandler(Display *display, XErrorEvent *event) {
    if (display != nullptr && display == tOwnDisplay) {
        if (tFirstError == Success) tFirstError = event->error_code;
        return 0;
    }
    const XErrorHandler previous = gPreviousHandler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

// A lost connection of the SDK's is noted and survived; any other goes to the handler that
// was there before (Xlib's default one ends the process, as the application expects).
int sdkIoErrorHandler(Display *display) {
    if (display != nullptr && display == tOwnDisplay) {
        tConnectionLost = true;
        return 0;
    }
    const XIOErrorHandler previous = gPreviousIoHandler.load();
    return previous != nullptr ? previous(display) : 0;
}

// Called instead of exiting the process when the SDK's connection breaks; Xlib then treats
// the connection as dead and its calls return at once.
void sdkConnectionLost(Display *, void *) { tConnectionLost = true; }

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display *display) {
    {
        // Installed again for every trap: an application that set its own handler since the
        // last one is chained to from now on, instead of receiving the SDK's errors.
        std::lock_guard<std::mutex> lock(gInstallMutex);
        const XErrorHandler current = XSetErrorHandler(sdkErrorHandler);
        if (current != sdkErrorHandler) gPreviousHandler.store(current);
        const XIOErrorHandler currentIo = XSetIOErrorHandler(sdkIoErrorHandler);
        if (currentIo != sdkIoErrorHandler) gPreviousIoHandler.store(currentIo);
    }
    tOwnDisplay = display;
    tFirstError = Success;
    tConnectionLost = false;
    XSetIOErrorExitHandler(display, sdkConnectionLost, nullptr);
}

X11ErrorTrap::~X11ErrorTrap() { tOwnDisplay = nullptr; }

int X11ErrorTrap::takeError() {
    const int error = tFirstError;
    tFirstError = Success;
    return error;
}

bool X11ErrorTrap::connectionLost() const { return tConnectionLost; }

}  // namespace usbcam
