// x11_shared_image.h - an image in a shared memory segment that the X server reads directly.
#ifndef USBCAMSDK_X11_SHARED_IMAGE_H
#define USBCAMSDK_X11_SHARED_IMAGE_H

// clang-format off
// First: a file that included Xlib itself gets its Status macro undone before base/status.h.
#include "preview/x11_includes.h"
// clang-format on

#include <cstdint>
#include <memory>

#include "base/status.h"

namespace usbcam {

// One 32-bit ZPixmap image of width x height in a private segment (0600) that the server of
// display has attached. The segment is marked for removal as soon as the server has it, so it
// goes away with the process even when the process dies. While a put from it is pending (sent,
// its completion event not yet seen) its pixels must not change. Used on the thread that owns
// display only.
class X11SharedImage {
  public:
    // Makes the segment and has the server attach it (one round trip). A failure when the
    // segment cannot be made; a refusal by the server is not seen here (the caller takes the
    // error from the trap's bookkeeping). brokenAttach hands the server a segment
    // it cannot attach, to exercise the refusal.
    static Result<std::unique_ptr<X11SharedImage>> make(Display *display, Visual *visual, int depth,
                                                        std::uint32_t width, std::uint32_t height,
                                                        bool brokenAttach);
    ~X11SharedImage();
    X11SharedImage(const X11SharedImage &) = delete;
    X11SharedImage &operator=(const X11SharedImage &) = delete;

    // Asks the server to let go of the segment (sent, not waited for). Call while the
    // connection is usable; after it the server never reads the segment again, and the
    // memory stays valid for a put it still has queued.
    void detach();

    XImage *image() const { return image_; }
    std::uint32_t *row(std::uint32_t y) const {
        return reinterpret_cast<std::uint32_t *>(
            image_->data +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(image_->bytes_per_line));
    }
    ShmSeg segment() const { return info_.shmseg; }
    bool pending() const { return pending_; }
    void setPending(bool pending) { pending_ = pending; }

  private:
    explicit X11SharedImage(Display *display) : display_(display) {
        info_.shmid = -1;
        info_.shmaddr = reinterpret_cast<char *>(-1);
    }

    Display *display_;
    XImage *image_ = nullptr;
    XShmSegmentInfo info_{};
    bool attached_ = false;
    bool pending_ = false;
};

}  // namespace usbcam

#endif  // USBCAMSDK_X11_SHARED_IMAGE_H
