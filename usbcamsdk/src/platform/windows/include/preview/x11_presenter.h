// x11_presenter.h (Windows build) - draws a channel's frames into a client's window with GDI.
//
// The Windows build puts this header in place of the X11 one (the include directory comes
// first in Windows.cmake), so that the frame presenter is the same on both systems; the class
// keeps the name the frame presenter knows. The window is the client's HWND, passed as an
// integer. Created, used and destroyed on the channel thread only.
#ifndef USBCAMSDK_WINDOWS_GDI_PRESENTER_H
#define USBCAMSDK_WINDOWS_GDI_PRESENTER_H

#include <cstdint>
#include <memory>
#include <string>

#include "base/frame.h"

namespace usbcam {

class X11Presenter {
  public:
    // Prepares drawing into window; null, with the reason in why, when it is not a window.
    static std::unique_ptr<X11Presenter> open(unsigned long window, std::string &why);
    ~X11Presenter() = default;
    X11Presenter(const X11Presenter &) = delete;
    X11Presenter &operator=(const X11Presenter &) = delete;

    // Draws the frame into the window's client area, its aspect ratio kept (black bars around
    // it). False once the window is gone.
    bool present(const Frame &frame, std::string &why);

    std::uint32_t windowWidth() const { return width_; }
    std::uint32_t windowHeight() const { return height_; }

  private:
    explicit X11Presenter(void *window) : window_(window) {}
    bool measure();

    void *window_;  // HWND, owned by the client
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOWS_GDI_PRESENTER_H
