// window_presenter.h - what draws frames into a client's window on this system: X11Presenter
// (preview/x11_presenter.h), or GdiPresenter in the Windows build
// (platform/windows/gdi_presenter.h). The frame presenter knows only this interface.
// Created, used and destroyed on the channel thread only.
//
// A presenter's failures never reach the client (the preview goes on without drawing, and
// the message goes to the SDK log), so they all carry USB_ERROR_INTERNAL; their messages
// say what happened.
#ifndef USBCAMSDK_WINDOW_PRESENTER_H
#define USBCAMSDK_WINDOW_PRESENTER_H

#include <cstdint>
#include <memory>

#include "base/frame.h"
#include "base/status.h"

namespace usbcam {

class ConnectionBreaker;

class WindowPresenter {
  public:
    virtual ~WindowPresenter() = default;

    // Draws the frame. A failure once the window is gone (destroyed, or the connection lost):
    // its message says what happened and the presenter draws no more.
    virtual Status present(const Frame &frame) = 0;

    // The window's size as last seen (frames larger than it may be decoded smaller for it).
    virtual std::uint32_t windowWidth() const = 0;
    virtual std::uint32_t windowHeight() const = 0;
};

// Prepares drawing into window with this system's presenter; a failure saying why when it
// cannot draw there. breaker (when not null) gets the display connection while it is open
// (X11; GDI has none). Defined beside each presenter.
Result<std::unique_ptr<WindowPresenter>> openWindowPresenter(unsigned long window,
                                                             ConnectionBreaker *breaker);

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOW_PRESENTER_H
