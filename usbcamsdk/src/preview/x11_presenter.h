// x11_presenter.h - draws a channel's frames into a client's X11 window.
#ifndef USBCAMSDK_X11_PRESENTER_H
#define USBCAMSDK_X11_PRESENTER_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/frame.h"
#include "preview/x11_error_trap.h"

namespace usbcam {

// A display connection of its own, watching one window of another client (StructureNotify:
// resizes and destruction) and drawing frames scaled to the window's current size with
// XPutImage. Works with 24- and 32-bit TrueColor visuals. Created, used and destroyed on the
// channel thread only.
class X11Presenter {
  public:
    // Connects to $DISPLAY and prepares drawing into window. Returns null, with the reason in
    // why, when there is no display, the window does not exist or its visual is not supported.
    static std::unique_ptr<X11Presenter> open(unsigned long window, std::string &why);
    ~X11Presenter();
    X11Presenter(const X11Presenter &) = delete;
    X11Presenter &operator=(const X11Presenter &) = delete;

    // Draws the frame. Returns false once the window is gone (destroyed, or the connection
    // lost); why then says what happened and the presenter draws no more.
    bool present(const Frame &frame, std::string &why);

    // Waits until the server has handled everything sent so far (one round trip), for
    // measurements; false as present() once the window is gone.
    bool waitUntilDrawn(std::string &why);

  private:
    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };

    X11Presenter(Display *display, unsigned long window);
    bool prepare(std::string &why);
    void handleEvents();
    bool checkErrors(std::string &why);
    void fillImage(const Frame &frame);

    std::unique_ptr<Display, DisplayCloser> display_;
    std::optional<X11ErrorTrap> trap_;
    Window window_;
    Visual *visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    bool gone_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    int redShift_ = 0, greenShift_ = 0, blueShift_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace usbcam

#endif
