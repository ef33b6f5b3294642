// gdi_presenter.h (Windows build) - draws a channel's frames into a client's window with GDI.
//
// The frame presenter knows it as a WindowPresenter (preview/window_presenter.h), as it knows
// the X11 presenter on other systems. The window is the client's HWND, passed as an integer.
// Created, used and destroyed on the channel thread only.
#ifndef USBCAMSDK_WINDOWS_GDI_PRESENTER_H
#define USBCAMSDK_WINDOWS_GDI_PRESENTER_H

#include <cstdint>
#include <memory>

#include "base/frame.h"
#include "base/status.h"
#include "preview/window_presenter.h"

namespace usbcam {

class GdiPresenter : public WindowPresenter {
  public:
    // Prepares drawing into window; a failure saying so when it is not a window.
    static Result<std::unique_ptr<GdiPresenter>> open(unsigned long window);
    ~GdiPresenter() override = default;
    GdiPresenter(const GdiPresenter &) = delete;
    GdiPresenter &operator=(const GdiPresenter &) = delete;

    // Draws the frame into the window's client area, its aspect ratio kept (black bars around
    // it). A failure once the window is gone.
    Status present(const Frame &frame) override;

    std::uint32_t windowWidth() const override { return width_; }
    std::uint32_t windowHeight() const override { return height_; }

  private:
    explicit GdiPresenter(void *window) : window_(window) {}
    bool measure();

    void *window_;  // HWND, owned by the client
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOWS_GDI_PRESENTER_H
