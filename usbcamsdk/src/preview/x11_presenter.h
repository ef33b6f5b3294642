// x11_presenter.h - draws a channel's frames into a client's X11 window.
#ifndef USBCAMSDK_X11_PRESENTER_H
#define USBCAMSDK_X11_PRESENTER_H

// clang-format off
// First: a file that included Xlib itself gets its Status macro undone before base/status.h.
#include "preview/x11_includes.h"
// clang-format on

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/frame.h"
#include "base/status.h"
#include "preview/connection_breaker.h"
#include "preview/window_presenter.h"
#include "preview/x11_error_trap.h"
#include "preview/x11_shared_image.h"

namespace usbcam {

// A display connection of its own, watching one window of another client (StructureNotify:
// resizes and destruction) and drawing frames into it. On a local display whose server offers
// MIT-SHM the picture goes through two shared images made once per size, used in turn: the
// server reads the pixels where they were converted, and a shared image is written again only
// once the server's completion event for its last put came. Otherwise (a remote display, no
// extension, a segment the server would not attach) the picture is sent with XPutImage. The
// picture keeps the
// frame's aspect ratio: it is scaled (nearest neighbour) only when the window's size differs
// from the frame's, centred, and the rest of the window is filled black (bars). Works with 24-
// and 32-bit TrueColor visuals; the usual channel masks (red 0xff0000 or 0xff, blue the other)
// are converted row by row without per-pixel shifts. Frames are sent without waiting for the
// server; errors and the window's destruction are caught from the replies on the next frame.
// When both shared images are still being read, present() waits for the server at most
// kCompletionWait and then leaves the frame out. After the connection is lost no Xlib call but
// XCloseDisplay is made. Created, used and destroyed on the channel thread only; its
// connection can be broken from any thread through the ConnectionBreaker it was opened with.
struct X11PresenterOptions {
    ConnectionBreaker *breaker = nullptr;  // gets the connection's socket while it is open
    bool brokenSharedAttach = false;       // test fault: the server cannot attach the segments
};

class X11Presenter : public WindowPresenter {
  public:
    static constexpr std::chrono::milliseconds kCompletionWait{50};
    // How long open() waits for the server to answer a connection at all.
    static constexpr std::chrono::milliseconds kServerAnswerWait{2000};
    // Connects to $DISPLAY and prepares drawing into window. A failure saying why when there
    // is no display, its server does not answer within kServerAnswerWait, the window does
    // not exist or its visual is not supported.
    static Result<std::unique_ptr<X11Presenter>> open(unsigned long window,
                                                      const X11PresenterOptions &options = {});
    ~X11Presenter() override;
    X11Presenter(const X11Presenter &) = delete;
    X11Presenter &operator=(const X11Presenter &) = delete;

    // Draws the frame. A failure once the window is gone (destroyed, or the connection lost):
    // its message says what happened and the presenter draws no more; every later call
    // returns the same failure.
    Status present(const Frame &frame) override;

    // The window's size as last seen (frames larger than it may be decoded smaller for it).
    std::uint32_t windowWidth() const override { return windowWidth_; }
    std::uint32_t windowHeight() const override { return windowHeight_; }

    // True when frames go through shared memory (decided when the first frame is laid out).
    bool drawsThroughSharedMemory() const { return sharedMemory_; }
    // Frames left out because the server was still reading both shared images.
    std::uint64_t framesLeftOut() const { return framesLeftOut_; }

    // Waits until the server has handled everything sent so far (one round trip), for
    // measurements; a failure as present() once the window is gone.
    Status waitUntilDrawn();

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

    X11Presenter(Display *display, unsigned long window, const X11PresenterOptions &options);
    Status prepare();
    // True while Xlib may still be called on the connection.
    bool usable() const { return !trap_->connectionLost() && !hungUp_; }
    // Makes the two shared images for the picture (XPutImage from then on when the server
    // will not have them); a failure only when the window is gone.
    Status makeSharedImages();
    // The shared image to draw into, after waiting up to kCompletionWait for the server to
    // finish with one; null when both are still in use.
    X11SharedImage *freeSharedImage();
    // present() without the check that the window is gone.
    Status draw(const Frame &frame);
    Status presentShared(const Frame &frame);
    Status presentInBands(const Frame &frame);
    void handleEvents();
    // A failure (and the presenter gone) when the connection was lost or an X error came.
    Status checkErrors();
    // True (and the presenter gone) when the server closed the connection.
    bool serverHungUp();
    // Recomputes where the picture goes when the frame's or the window's size changed; a
    // failure when no image can be made.
    Status layOut(const Frame &frame);
    // Converts rows [firstRow, firstRow + rows) of the picture into pixels_.
    void fillBand(const Frame &frame, std::uint32_t firstRow, std::uint32_t rows);
    // The same into rows of any image: out(row) is where picture row firstRow + row goes.
    template <typename RowAt>
    void fillRows(const Frame &frame, std::uint32_t firstRow, std::uint32_t rows, RowAt out);
    void convertRow(const std::uint8_t *in, std::uint32_t *out, std::uint32_t pixels) const;
    void drawBars();

    std::unique_ptr<Display, DisplayCloser> display_;
    X11PresenterOptions options_;
    std::optional<X11ErrorTrap> trap_;
    Window window_;
    Visual *visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    bool gone_ = false;
    // What present() and waitUntilDrawn() return once gone_: the failure that ended drawing.
    Status ended_ = Status::failure(USB_ERROR_INTERNAL);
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

    // Shared memory: offered by the server and the display local; then the images in use.
    bool sharedMemoryOffered_ = false;
    bool sharedMemory_ = false;
    int completionEvent_ = 0;
    std::unique_ptr<X11SharedImage> shared_[2];
    unsigned nextShared_ = 0;
    std::uint64_t framesLeftOut_ = 0;
};

}  // namespace usbcam

#endif
