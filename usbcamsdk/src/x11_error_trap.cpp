// x11_error_trap.cpp - the chained X error handler.
#include "x11_error_trap.h"

#include <mutex>

namespace usbcam {

namespace {

// The display connection of the SDK used by this thread, and what went wrong on it.
thread_local Display *tOwnDisplay = nullptr;
thread_local int tFirstError = Success;
thread_local bool tConnectionLost = false;

XErrorHandler gPreviousHandler = nullptr;
std::once_flag gInstalled;

int sdkErrorHandler(Display *display, XErrorEvent *event) {
    if (display != nullptr && display == tOwnDisplay) {
        if (tFirstError == Success) tFirstError = event->error_code;
        return 0;
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, event) : 0;
}

// Called instead of exiting the process when the SDK's connection breaks; Xlib then treats
// the connection as dead and its calls return at once.
void sdkConnectionLost(Display *, void *) { tConnectionLost = true; }

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display *display) {
    std::call_once(gInstalled, [] { gPreviousHandler = XSetErrorHandler(sdkErrorHandler); });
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
