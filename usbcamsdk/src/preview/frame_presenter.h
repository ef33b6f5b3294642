// frame_presenter.h - shows the frames of any camera source in a client's window.
#ifndef USBCAMSDK_FRAME_PRESENTER_H
#define USBCAMSDK_FRAME_PRESENTER_H

#include <memory>
#include <string>

#include "base/sdk_log.h"
#include "preview/connection_breaker.h"
#include "preview/window_presenter.h"

namespace usbcam {

// Turns a frame into RGB pixels only when there is a window to draw into (a camera's JPEG is
// decoded with TurboJPEG, reduced by its scaling factors when the window is smaller; YUYV is
// converted), and hands them to the window presenter of this system (window_presenter.h).
// Without a window, or once drawing failed, show() does nothing. Created, used and destroyed on
// the channel thread only.
class FramePresenter {
  public:
    // Opens the presenter when window is not 0; name prefixes the log lines. breaker (when
    // not null) gets the display connection while it is open, for a stop that must not wait
    // for a server that stopped answering.
    FramePresenter(unsigned long window, std::string name, SdkLog &log,
                   ConnectionBreaker *breaker = nullptr);
    ~FramePresenter();
    FramePresenter(const FramePresenter &) = delete;
    FramePresenter &operator=(const FramePresenter &) = delete;

    void show(const SourceFrame &frame);
    void close();

  private:
    std::string name_;
    SdkLog &log_;
    std::unique_ptr<WindowPresenter> presenter_;
};

// RGB pixels of a frame for a window of the given size (0 x 0: full size). A JPEG is decoded
// at the smallest TurboJPEG scale that still covers the window. Null when it cannot be
// decoded. Any thread.
std::shared_ptr<const Frame> previewPixels(const SourceFrame &frame, std::uint32_t windowWidth,
                                           std::uint32_t windowHeight);

}  // namespace usbcam

#endif
