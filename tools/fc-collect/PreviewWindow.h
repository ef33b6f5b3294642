// PreviewWindow.h - the X11 window that the camera SDK draws the live preview into.
#ifndef FC_COLLECT_PREVIEWWINDOW_H
#define FC_COLLECT_PREVIEWWINDOW_H

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace fccollect {

// A mapped top-level window on the display named by $DISPLAY, with its own connection. Owns
// the connection and the window; both are closed when the object goes, so it must outlive the
// library session that was given handle(). Main thread only.
class PreviewWindow {
  public:
    // Opens the display and maps a width x height window titled title. None when no display
    // is reachable; why is in reason.
    static std::unique_ptr<PreviewWindow> open(const std::string &title, unsigned int width,
                                               unsigned int height, std::string &reason);
    ~PreviewWindow();

    PreviewWindow(const PreviewWindow &) = delete;
    PreviewWindow &operator=(const PreviewWindow &) = delete;

    // The window id cast to a pointer: the HWND that the library takes.
    void *handle() const;

    // Handles the window's pending events without waiting. Returns false once the user asked
    // to close the window.
    bool processEvents();

  private:
    // Closes the display connection of a unique_ptr.
    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };

    // Takes over the connection and the mapped window; see open().
    PreviewWindow(std::unique_ptr<Display, DisplayCloser> display, Window window,
                  Atom deleteWindow);

    std::unique_ptr<Display, DisplayCloser> display_;
    Window window_;
    Atom deleteWindow_;
    bool closeRequested_ = false;
};

}  // namespace fccollect

#endif
