// PreviewWindow.cpp - creating, mapping and closing the X11 preview window.
#include "PreviewWindow.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace fccollect {
namespace {

// Waits until the window is mapped, so that the SDK draws into a visible window from the
// first frame. Gives up after a while: a window manager may delay the map, and the preview
// works without it.
void waitUntilMapped(Display *display, Window window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        // This check never blocks and takes only a MapNotify for this window out of the queue, so
        // other events stay there for processEvents().
        if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::open(const std::string &title, unsigned int width,
                                                   unsigned int height, std::string &reason) {
    const char *name = std::getenv("DISPLAY");
    // An empty DISPLAY is refused like an unset one, so the caller gets this reason and not a
    // failed connection to an unnamed display.
    if (name == nullptr || *name == '\0') {
        reason = "DISPLAY is not set";
        return nullptr;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display) {
        reason = std::string("cannot open display ") + name;
        return nullptr;
    }
    const int screen = DefaultScreen(display.get());
    const Window window = XCreateSimpleWindow(
        display.get(), RootWindow(display.get(), screen), 0, 0, width, height, 0,
        BlackPixel(display.get(), screen), BlackPixel(display.get(), screen));
    XStoreName(display.get(), window, title.c_str());
    // Joining this protocol makes the window manager send a ClientMessage when the user closes the
    // window. Without it the manager may cut the X connection, and Xlib's default handler then
    // ends the whole process.
    Atom deleteWindow = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display.get(), window, &deleteWindow, 1);
    // Must come before XMapWindow: events are reported only once selected, so a MapNotify sent
    // earlier would be missed and waitUntilMapped would spend its full two seconds.
    XSelectInput(display.get(), window, StructureNotifyMask);
    XMapWindow(display.get(), window);
    XFlush(display.get());
    waitUntilMapped(display.get(), window);
    return std::unique_ptr<PreviewWindow>(
        new PreviewWindow(std::move(display), window, deleteWindow));
}

PreviewWindow::PreviewWindow(std::unique_ptr<Display, DisplayCloser> display, Window window,
                             Atom deleteWindow)
    : display_(std::move(display)), window_(window), deleteWindow_(deleteWindow) {}

PreviewWindow::~PreviewWindow() {
    // The window goes while the connection is still open; display_ is released only after this
    // body has run.
    XDestroyWindow(display_.get(), window_);
    XFlush(display_.get());
}

void *PreviewWindow::handle() const {
    // The pointer carries the window id as a number, not an address, so it must be cast back and
    // never dereferenced.
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(window_));
}

bool PreviewWindow::processEvents() {
    // XNextEvent blocks on an empty queue, so it is called only while XPending counts something.
    // Events other than the close request are taken out and dropped.
    while (XPending(display_.get()) > 0) {
        XEvent event;
        XNextEvent(display_.get(), &event);
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
            closeRequested_ = true;
        }
    }
    // Nothing here clears the flag, so after one close request every later call returns false too.
    return !closeRequested_;
}

}  // namespace fccollect
