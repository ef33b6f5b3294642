// PreviewWindow.cpp (POSIX) - the X11 preview window: creating, shaping, mapping and closing it.
#include "PreviewWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace fccollect {
namespace {

// How long closing the window waits for the server's answer.
constexpr std::chrono::milliseconds kCloseBound{500};

// The longer side of the window, in pixels, before the user resizes it.
constexpr unsigned int kLongSide = 640;
// The height of the overlay line, in pixels: the server's default font with a margin.
constexpr unsigned int kOverlayHeight = 18;
// The default video mode of the library is 1280x720: 16:9.
constexpr unsigned int kDefaultModeWidth = 1280;
constexpr unsigned int kDefaultModeHeight = 720;

// The preview's connection, for the process-wide IO error handler; null when none is open.
std::atomic<Display *> gPreviewDisplay{nullptr};
std::atomic<XIOErrorHandler> gPreviousIoHandler{nullptr};

// A lost connection of the preview passes silently (its exit handler then notes it); any other
// goes to the handler that was there before.
int ioErrorHandler(Display *display) {
    if (display != nullptr && display == gPreviewDisplay.load()) return 0;
    const XIOErrorHandler previous = gPreviousIoHandler.load();
    return previous != nullptr ? previous(display) : 0;
}

void installIoErrorHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        const XIOErrorHandler previous = XSetIOErrorHandler(ioErrorHandler);
        if (previous != ioErrorHandler) gPreviousIoHandler.store(previous);
    });
}

// The window size for a width x height picture: the longer side kLongSide.
void shapeFor(unsigned int width, unsigned int height, unsigned int &outWidth,
              unsigned int &outHeight) {
    if (width == 0 || height == 0) {
        width = kDefaultModeWidth;
        height = kDefaultModeHeight;
    }
    if (width >= height) {
        outWidth = kLongSide;
        outHeight =
            std::max(1u, static_cast<unsigned int>(
                             (static_cast<unsigned long>(kLongSide) * height + width / 2) / width));
    } else {
        outHeight = kLongSide;
        outWidth = std::max(
            1u, static_cast<unsigned int>(
                    (static_cast<unsigned long>(kLongSide) * width + height / 2) / height));
    }
}

// Waits until the window is mapped, so that the SDK draws into a visible window from the
// first frame. Gives up after a while: a window manager may delay the map, and the preview
// works without it. Stops at once when the connection is lost.
void waitUntilMapped(Display *display, Window window, const bool &lost) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    XEvent event;
    while (!lost && std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, window, MapNotify, &event)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sets WM_NAME and the UTF-8 _NET_WM_NAME.
void setTitle(Display *display, Window window, const std::string &title) {
    XStoreName(display, window, title.c_str());
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, netWmName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()),
                    static_cast<int>(title.size()));
}

// Waits up to bound for the server to confirm the window's destruction (its DestroyNotify);
// false when it did not answer in that time (suspended, wedged) or the connection was lost.
bool destructionConfirmed(Display *display, Window window, const bool &lost,
                          std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    XEvent event;
    while (!lost) {
        if (XCheckTypedWindowEvent(display, window, DestroyNotify, &event)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
    return false;
}

// A top-level window on the display named by $DISPLAY, with its own connection, WM class
// "fc-collect" / "Fc-collect". Owns the connection and the window; both are closed when the
// object goes. A lost connection to the X server ends only the window: Xlib's message and exit
// are replaced by lost_ becoming true. Main thread only.
class X11PreviewWindow final : public PreviewWindow {
  public:
    // Closes the display connection of a unique_ptr.
    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };

    X11PreviewWindow(std::unique_ptr<Display, DisplayCloser> display, std::string displayName,
                     Window window, Atom deleteWindow, unsigned int width, unsigned int height);
    ~X11PreviewWindow() override;

    // The window id cast to a pointer.
    void *handle() const override;
    // Maps the window too, waiting a little for the map, so the first frame is drawn into a
    // visible window.
    void show(const std::string &title, unsigned int width, unsigned int height) override;
    void fitShape(unsigned int width, unsigned int height) override;
    // A child window that the SDK's drawing into this one leaves alone, named (WM_NAME) by the
    // text.
    bool showOverlay(const std::string &text) override;
    // Redraws the overlay line too.
    State processEvents() override;
    const std::string &displayName() const override { return displayName_; }

  private:
    // Xlib's exit handler of this connection: notes the loss instead of ending the process.
    static void connectionLost(Display *display, void *self);

    // Puts the overlay line along the bottom edge of the window's current size and draws it.
    void placeOverlay();
    void drawOverlay();

    std::unique_ptr<Display, DisplayCloser> display_;
    std::string displayName_;
    Window window_;
    Atom deleteWindow_;
    unsigned int width_;
    unsigned int height_;
    bool closeRequested_ = false;
    bool lost_ = false;
    Window overlay_ = 0;  // the overlay line's window, made on first use
    GC overlayGc_ = nullptr;
    std::string overlayText_;
};

X11PreviewWindow::X11PreviewWindow(std::unique_ptr<Display, DisplayCloser> display,
                                   std::string displayName, Window window, Atom deleteWindow,
                                   unsigned int width, unsigned int height)
    : display_(std::move(display)),
      displayName_(std::move(displayName)),
      window_(window),
      deleteWindow_(deleteWindow),
      width_(width),
      height_(height) {
    gPreviewDisplay.store(display_.get());
    XSetIOErrorExitHandler(display_.get(), &X11PreviewWindow::connectionLost, this);
}

X11PreviewWindow::~X11PreviewWindow() {
    if (!lost_) {
        if (overlayGc_ != nullptr) XFreeGC(display_.get(), overlayGc_);
        XDestroyWindow(display_.get(), window_);
        XFlush(display_.get());
        // Closing the display waits for the server's answer; one that does not come within
        // the bound is not waited for: the connection is shut down, so the close returns at once
        // (the server keeps running and drops the connection itself).
        if (!destructionConfirmed(display_.get(), window_, lost_, kCloseBound))
            ::shutdown(ConnectionNumber(display_.get()), SHUT_RDWR);
    }
    display_.reset();  // while the IO error handler still knows the connection
    gPreviewDisplay.store(nullptr);
}

void X11PreviewWindow::connectionLost(Display *, void *self) {
    static_cast<X11PreviewWindow *>(self)->lost_ = true;
}

void *X11PreviewWindow::handle() const {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(window_));
}

void X11PreviewWindow::show(const std::string &title, unsigned int width, unsigned int height) {
    if (lost_) return;
    shapeFor(width, height, width_, height_);
    setTitle(display_.get(), window_, title);
    XResizeWindow(display_.get(), window_, width_, height_);
    XMapWindow(display_.get(), window_);
    XFlush(display_.get());
    waitUntilMapped(display_.get(), window_, lost_);
}

void X11PreviewWindow::fitShape(unsigned int width, unsigned int height) {
    if (lost_ || width == 0 || height == 0 || width_ == 0) return;
    // The shapes agree when the heights for the window's width differ by under a pixel.
    const unsigned long wanted = (static_cast<unsigned long>(width_) * height + width / 2) / width;
    if (wanted == height_ || wanted == 0) return;
    height_ = static_cast<unsigned int>(wanted);
    XResizeWindow(display_.get(), window_, width_, height_);
    placeOverlay();
    XFlush(display_.get());
}

bool X11PreviewWindow::showOverlay(const std::string &text) {
    if (lost_) return false;
    Display *display = display_.get();
    if (overlay_ == 0) {
        const int screen = DefaultScreen(display);
        overlay_ = XCreateSimpleWindow(display, window_, 0, 0, 1, 1, 0, BlackPixel(display, screen),
                                       BlackPixel(display, screen));
        XGCValues values{};
        values.foreground = WhitePixel(display, screen);
        values.background = BlackPixel(display, screen);
        overlayGc_ = XCreateGC(display, overlay_, GCForeground | GCBackground, &values);
        XSelectInput(display, overlay_, ExposureMask);
        XMapWindow(display, overlay_);
    }
    overlayText_ = text;
    XStoreName(display, overlay_, text.c_str());
    placeOverlay();
    XFlush(display);
    return true;
}

void X11PreviewWindow::placeOverlay() {
    if (overlay_ == 0 || lost_) return;
    const unsigned int height = std::min(kOverlayHeight, std::max(1u, height_));
    XMoveResizeWindow(display_.get(), overlay_, 0, static_cast<int>(height_ - height),
                      std::max(1u, width_), height);
    drawOverlay();
}

void X11PreviewWindow::drawOverlay() {
    if (overlay_ == 0 || lost_) return;
    XClearWindow(display_.get(), overlay_);
    XDrawString(display_.get(), overlay_, overlayGc_, 4, static_cast<int>(kOverlayHeight) - 5,
                overlayText_.c_str(), static_cast<int>(overlayText_.size()));
}

PreviewWindow::State X11PreviewWindow::processEvents() {
    while (!lost_ && XPending(display_.get()) > 0) {
        XEvent event;
        XNextEvent(display_.get(), &event);
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
            closeRequested_ = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
            // Resized by the user: the overlay line follows the bottom edge.
            width_ = static_cast<unsigned int>(event.xconfigure.width);
            height_ = static_cast<unsigned int>(event.xconfigure.height);
            placeOverlay();
        } else if (event.type == Expose && event.xexpose.window == overlay_ &&
                   event.xexpose.count == 0) {
            drawOverlay();
        }
    }
    if (lost_) return State::ConnectionLost;
    return closeRequested_ ? State::CloseRequested : State::Open;
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::open(std::string &reason) {
    const char *name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        reason = "DISPLAY is not set";
        return nullptr;
    }
    installIoErrorHandler();
    std::unique_ptr<Display, X11PreviewWindow::DisplayCloser> display(XOpenDisplay(name));
    if (!display) {
        reason = std::string("cannot open display ") + name;
        return nullptr;
    }
    unsigned int width = 0;
    unsigned int height = 0;
    shapeFor(kDefaultModeWidth, kDefaultModeHeight, width, height);
    const int screen = DefaultScreen(display.get());
    const Window window = XCreateSimpleWindow(
        display.get(), RootWindow(display.get(), screen), 0, 0, width, height, 0,
        BlackPixel(display.get(), screen), BlackPixel(display.get(), screen));
    XClassHint classHint;
    char resourceName[] = "fc-collect";
    char resourceClass[] = "Fc-collect";
    classHint.res_name = resourceName;
    classHint.res_class = resourceClass;
    XSetClassHint(display.get(), window, &classHint);
    setTitle(display.get(), window, "fc-collect preview");
    Atom deleteWindow = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display.get(), window, &deleteWindow, 1);
    XSelectInput(display.get(), window, StructureNotifyMask);
    return std::make_unique<X11PreviewWindow>(std::move(display), name, window, deleteWindow, width,
                                              height);
}

}  // namespace fccollect
