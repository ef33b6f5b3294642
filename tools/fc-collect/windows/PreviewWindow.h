// PreviewWindow.h (Windows) - the Win32 window that the camera SDK draws the live preview into.
#ifndef FC_COLLECT_WINDOWS_PREVIEWWINDOW_H
#define FC_COLLECT_WINDOWS_PREVIEWWINDOW_H

#include <windows.h>

#include <memory>
#include <string>

namespace fccollect {

// A top-level window of class "fc-collect", owned by this object and destroyed with it, so it
// must outlive the library session that was given handle(). Its messages are handled by
// processEvents() on the thread that made it (the main thread); the SDK draws into it with GDI
// from its own thread.
class PreviewWindow {
  public:
    enum class State { Open, CloseRequested, ConnectionLost };

    // Makes the window, not yet shown, in the 16:9 shape of the default video mode. None when
    // it cannot be made; why is in reason.
    static std::unique_ptr<PreviewWindow> open(std::string &reason);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow &) = delete;
    PreviewWindow &operator=(const PreviewWindow &) = delete;

    // The HWND that the library takes.
    HWND handle() const { return window_; }
    // Titles the window, gives it the shape of a width x height picture and shows it.
    void show(const std::string &title, unsigned int width, unsigned int height);
    // Gives the window the shape of a width x height picture, keeping its width.
    void fitShape(unsigned int width, unsigned int height);
    // Handles the window's pending messages without waiting.
    State processEvents();

    // The Windows window has no overlay line (the SDK's GDI drawing covers the whole client
    // area): always false, and the caller says the text on the console instead.
    bool showOverlay(const std::string &) { return false; }
    // Where the window is shown: "the desktop".
    const std::string &displayName() const { return displayName_; }

  private:
    explicit PreviewWindow(HWND window);
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void resizeClient(unsigned int width, unsigned int height);

    HWND window_;
    std::string displayName_ = "the desktop";
    unsigned int width_;
    unsigned int height_;
    bool closeRequested_ = false;
};

}  // namespace fccollect

#endif
