// x11_shared_image.cpp - making, attaching and freeing a shared image segment.
#include "preview/x11_shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace usbcam {

// Builds the image in steps: header, segment, mapping, attach. The object exists from the start
// with shmid and shmaddr at -1, so an early return lets the destructor undo just the steps that
// were reached.
Result<std::unique_ptr<X11SharedImage>> X11SharedImage::make(Display *display, Visual *visual,
                                                             int depth, std::uint32_t width,
                                                             std::uint32_t height,
                                                             bool brokenAttach) {
    std::unique_ptr<X11SharedImage> shared(new X11SharedImage(display));
    XShmSegmentInfo &segment = shared->info_;  // the image keeps a pointer to it
    shared->image_ = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap,
                                     nullptr, &segment, width, height);
    XImage *image = shared->image_;
    if (image == nullptr) {
        return Status::failure(USB_ERROR_INTERNAL, "cannot make a shared image");
    }
    // row() hands out lines as 32-bit words, so any other pixel size would break its addressing.
    if (image->bits_per_pixel != 32) {
        return Status::failure(USB_ERROR_INTERNAL, "the shared image is not 32 bits a pixel");
    }
    // Uses the line length Xlib chose, which may include padding. A line of 2560 bytes and 480
    // rows need 1228800 bytes.
    const std::size_t bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    segment.shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return Status::failure(
            USB_ERROR_INTERNAL,
            std::string("cannot make a shared memory segment: ") + std::strerror(errno));
    }
    segment.shmaddr = static_cast<char *>(::shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char *>(-1)) {
        // The message is built before shmctl, which could overwrite errno.
        const Status failed = Status::failure(
            USB_ERROR_INTERNAL,
            std::string("cannot map a shared memory segment: ") + std::strerror(errno));
        ::shmctl(segment.shmid, IPC_RMID, nullptr);
        return failed;
    }
    image->data = segment.shmaddr;
    segment.readOnly = True;  // the server only reads from it
    // The request goes out from a copy, so a deliberately bad shmid never replaces the real one,
    // which is still needed for the removal below. The segment id that XShmAttach assigns is
    // copied back because the image header points at info_.
    XShmSegmentInfo sent = segment;
    if (brokenAttach) sent.shmid = -1;
    XShmAttach(display, &sent);
    segment.shmseg = sent.shmseg;
    // Records that the attach was sent, not that the server accepted it.
    shared->attached_ = true;
    // Waits until the server has handled the attach. Marking the segment for removal earlier could
    // let the attach arrive too late to find it.
    XSync(display, False);
    // Removed once both sides let go of it: after this the segment cannot outlive the process.
    ::shmctl(segment.shmid, IPC_RMID, nullptr);
    return {std::move(shared)};
}

// Makes no request to the server, so it can run after the connection is lost. Unmapping here ends
// only this process's use; the server's own attachment is ended by detach(), which the owner calls
// beforehand.
X11SharedImage::~X11SharedImage() {
    if (info_.shmaddr != reinterpret_cast<char *>(-1)) ::shmdt(info_.shmaddr);
    if (info_.shmid >= 0 && info_.shmaddr == reinterpret_cast<char *>(-1))
        ::shmctl(info_.shmid, IPC_RMID, nullptr);
    if (image_ == nullptr) return;
    image_->data = nullptr;  // the segment's, not the image's
    XDestroyImage(image_);
}

void X11SharedImage::detach() {
    // Makes a second call do nothing, so the server is asked only once.
    if (!attached_) return;
    XShmDetach(display_, &info_);
    attached_ = false;
}

}  // namespace usbcam
