// PreviewWindow.h - the window that the camera SDK draws the live preview into: an X11 window
// (posix/PreviewWindow.cpp) or a Win32 one (windows/PreviewWindow.cpp).
#ifndef FC_COLLECT_PREVIEWWINDOW_H
#define FC_COLLECT_PREVIEWWINDOW_H

#include <memory>
#include <string>

namespace fccollect {

// A top-level window, owned by this object and closed when it goes, so it must outlive the
// library session that was given handle(). Its events are handled by processEvents() on the
// thread that made it (the main thread); the SDK draws into it from its own thread.
class PreviewWindow {
  public:
    // What processEvents() found.
    enum class State { Open, CloseRequested, ConnectionLost };

    // Makes the window, not yet shown, in the 16:9 shape of the default video mode. None when
    // it cannot be made (no display is reachable); why is in reason.
    static std::unique_ptr<PreviewWindow> open(std::string &reason);
    virtual ~PreviewWindow() = default;

    PreviewWindow(const PreviewWindow &) = delete;
    PreviewWindow &operator=(const PreviewWindow &) = delete;

    // The window as the library takes it: the X11 window id cast to a pointer, or the HWND.
    virtual void *handle() const = 0;

    // Titles the window, gives it the shape of a width x height picture and shows it.
    virtual void show(const std::string &title, unsigned int width, unsigned int height) = 0;

    // Gives the window the shape of a width x height picture, keeping its width, when its
    // shape differs from that; e.g. once the first picture shows the camera's real mode.
    virtual void fitShape(unsigned int width, unsigned int height) = 0;

    // Shows text as one line over the bottom of the window, replacing the line before. False
    // when the window is gone or has no such line (the caller says the text on the console).
    virtual bool showOverlay(const std::string &text) = 0;

    // Handles the window's pending events without waiting.
    virtual State processEvents() = 0;

    // Where the window is shown, e.g. the display ":0".
    virtual const std::string &displayName() const = 0;

  protected:
    PreviewWindow() = default;
};

}  // namespace fccollect

#endif  // FC_COLLECT_PREVIEWWINDOW_H
