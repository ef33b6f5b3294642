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
// resizes and destruction) and drawing frames into it with XPutImage. The picture keeps the
// frame's aspect ratio: it is scaled (nearest neighbour) only when the window's size differs
// from the frame's, centred, and the rest of the window is filled black (bars). Works with 24-
// and 32-bit TrueColor visuals; the usual channel masks (red 0xff0000 or 0xff, blue the other)
// are converted row by row without per-pixel shifts. Frames are sent without waiting for the
// server; errors and the window's destruction are caught from the replies on the next frame.
// Created, used and destroyed on the channel thread only.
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

    // The window's size as last seen (frames larger than it may be decoded smaller for it).
    std::uint32_t windowWidth() const { return windowWidth_; }
    std::uint32_t windowHeight() const { return windowHeight_; }

    // Waits until the server has handled everything sent so far (one round trip), for
    // measurements; false as present() once the window is gone.
    bool waitUntilDrawn(std::string &why);

  private:
    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };
    // Frees an XImage header over pixels_ (the pixels are not its own).
    struct ImageHeaderFree {
        void operator()(XImage *image) const;
    };
    // How pixels are laid out in the window's visual.
    enum class PixelLayout { Xrgb, Xbgr, Shifted };

    X11Presenter(Display *display, unsigned long window);
    bool prepare(std::string &why);
    void handleEvents();
    bool checkErrors(std::string &why);
    // True (and the presenter gone) when the server closed the connection.
    bool serverHungUp();
    // Recomputes where the picture goes when the frame's or the window's size changed; false
    // when no image can be made.
    bool layOut(const Frame &frame, std::string &why);
    // Converts rows [firstRow, firstRow + rows) of the picture into pixels_.
    void fillBand(const Frame &frame, std::uint32_t firstRow, std::uint32_t rows);
    void convertRow(const std::uint8_t *in, std::uint32_t *out, std::uint32_t pixels) const;
    void drawBars();

    std::unique_ptr<Display, DisplayCloser> display_;
    std::optional<X11ErrorTrap> trap_;
    Window window_;
    Visual *visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    bool gone_ = false;
    bool hungUp_ = false;  // the server closed the connection (seen by serverHungUp)
    std::uint32_t windowWidth_ = 0;
    std::uint32_t windowHeight_ = 0;
    PixelLayout layout_ = PixelLayout::Shifted;
    int redShift_ = 0, greenShift_ = 0, blueShift_ = 0;

    // The current placement: for this frame size in this window size, the picture rectangle.
    std::uint32_t laidOutFrameWidth_ = 0, laidOutFrameHeight_ = 0;
    std::uint32_t laidOutWindowWidth_ = 0, laidOutWindowHeight_ = 0;
    std::uint32_t pictureX_ = 0, pictureY_ = 0, pictureWidth_ = 0, pictureHeight_ = 0;
    std::vector<std::uint32_t> columns_;   // source column of each picture column (scaling)
    std::vector<std::uint8_t> scaledRow_;  // one picture row gathered from the frame (scaling)
    std::uint32_t bandRows_ = 1;           // picture rows sent per XPutImage
    std::vector<std::uint32_t> pixels_;    // one band of the picture in the window's format
    std::unique_ptr<XImage, ImageHeaderFree> image_;
};

}  // namespace usbcam

#endif
