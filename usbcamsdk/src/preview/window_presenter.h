// window_presenter.h - what draws frames into a client's window on this system: X11Presenter
// (preview/x11_presenter.h), or GdiPresenter in the Windows build
// (platform/windows/gdi_presenter.h). The frame presenter knows only this interface.
// Created, used and destroyed on the channel thread only.
#ifndef USBCAMSDK_WINDOW_PRESENTER_H
#define USBCAMSDK_WINDOW_PRESENTER_H

#include <cstdint>
#include <memory>
#include <string>

#include "base/frame.h"

namespace usbcam {

class ConnectionBreaker;

class WindowPresenter {
  public:
    virtual ~WindowPresenter() = default;

    // Draws the frame. Returns false once the window is gone (destroyed, or the connection
    // lost); why then says what happened and the presenter draws no more.
    virtual bool present(const Frame &frame, std::string &why) = 0;

    // The window's size as last seen (frames larger than it may be decoded smaller for it).
    virtual std::uint32_t windowWidth() const = 0;
    virtual std::uint32_t windowHeight() const = 0;
};

// Prepares drawing into window with this system's presenter; null, with the reason in why, when
// it cannot draw there. breaker (when not null) gets the display connection while it is open
// (X11; GDI has none). Defined beside each presenter.
std::unique_ptr<WindowPresenter> openWindowPresenter(unsigned long window,
                                                     ConnectionBreaker *breaker, std::string &why);

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOW_PRESENTER_H
