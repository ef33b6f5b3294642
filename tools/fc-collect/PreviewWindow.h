// PreviewWindow.h - the X11 window that the camera SDK draws the live preview into.
#ifdef _WIN32
#include "windows/PreviewWindow.h"  // the Windows form of this class
#else
#ifndef FC_COLLECT_PREVIEWWINDOW_H
#define FC_COLLECT_PREVIEWWINDOW_H

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace fccollect {

// A top-level window on the display named by $DISPLAY, with its own connection, WM class
// "fc-collect" / "Fc-collect". Owns the connection and the window; both are closed when the
// object goes, so it must outlive the library session that was given handle(). A lost
// connection to the X server ends only the window: Xlib's message and exit are replaced by
// lost() becoming true. Main thread only.
class PreviewWindow {
  public:
    // What processEvents() found.
    enum class State { Open, CloseRequested, ConnectionLost };

    // Opens the display and makes the window, not yet mapped, in the 16:9 shape of the default
    // video mode. None when no display is reachable; why is in reason.
    static std::unique_ptr<PreviewWindow> open(std::string &reason);
    ~PreviewWindow();

    PreviewWindow(const PreviewWindow &) = delete;
    PreviewWindow &operator=(const PreviewWindow &) = delete;

    // The window id cast to a pointer: the HWND that the library takes.
    void *handle() const;

    // Titles the window, gives it the shape of a width x height picture and maps it (waiting
    // a little for the map, so the first frame is drawn into a visible window).
    void show(const std::string &title, unsigned int width, unsigned int height);

    // Gives the window the shape of a width x height picture, keeping its width, when its
    // shape differs from that; e.g. once the first picture shows the camera's real mode.
    void fitShape(unsigned int width, unsigned int height);

    // Shows text as one line over the bottom of the window, replacing the line before: a child
    // window that the SDK's drawing into this one leaves alone, named (WM_NAME) by the text.
    // False when the window is gone.
    bool showOverlay(const std::string &text);

    // Handles the window's pending events without waiting (and redraws the overlay line).
    State processEvents();

    // The name of the display, e.g. ":0".
    const std::string &displayName() const { return displayName_; }

  private:
    // Closes the display connection of a unique_ptr.
    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };

    PreviewWindow(std::unique_ptr<Display, DisplayCloser> display, std::string displayName,
                  Window window, Atom deleteWindow);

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

}  // namespace fccollect

#endif
#endif  // _WIN32
