// x11_presenter.cpp - drawing through shared memory or XPutImage with its own connection.
#include "preview/x11_presenter.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define USBCAMSDK_HAVE_SSSE3_PATH 1
#endif

#include "preview/x11_server_probe.h"

namespace usbcam {

namespace {

// Bytes of one band of the picture: small enough to stay in the cache between its conversion
// and its copy into the socket.
constexpr std::uint32_t kBandBytes = 256 * 1024;

int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Packed RGB to 32-bit pixels with red in bits 16..23 (Xrgb) or 0..7 (Xbgr), green in 8..15.
template <bool kRedHigh>
void convertRowPlain(const std::uint8_t *in, std::uint32_t *out, std::uint32_t pixels) {
    for (std::uint32_t x = 0; x < pixels; ++x, in += 3) {
        const std::uint32_t r = in[0], g = in[1], b = in[2];
        out[x] = kRedHigh ? (r << 16) | (g << 8) | b : (b << 16) | (g << 8) | r;
    }
}

#if defined(USBCAMSDK_HAVE_SSSE3_PATH)
// The same, four pixels per byte shuffle. Reads 16 bytes for every 12 it converts, so it stops
// while at least 16 bytes of the row are left and leaves the rest to the plain loop.
template <bool kRedHigh>
__attribute__((target("ssse3"))) void convertRowShuffled(const std::uint8_t *in, std::uint32_t *out,
                                                         std::uint32_t pixels) {
    const __m128i order =
        kRedHigh ? _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128)
                 : _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    std::uint32_t x = 0;
    for (; x + 6 <= pixels; x += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_shuffle_epi8(rgb, order));
    }
    convertRowPlain<kRedHigh>(in + x * 3, out + x, pixels - x);
}

// Eight pixels per step: two 12-byte groups, one in each 128-bit lane. Reads 28 bytes for
// every 24 it converts.
template <bool kRedHigh>
__attribute__((target("avx2"))) void convertRowWide(const std::uint8_t *in, std::uint32_t *out,
                                                    std::uint32_t pixels) {
    const __m256i order =
        kRedHigh ? _mm256_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128, 2,
                                    1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128)
                 : _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0,
                                    1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    std::uint32_t x = 0;
    for (; x + 10 <= pixels; x += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x * 3));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x * 3 + 12));
        const __m256i rgb = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_shuffle_epi8(rgb, order));
    }
    convertRowShuffled<kRedHigh>(in + x * 3, out + x, pixels - x);
}

bool haveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

template <bool kRedHigh>
void convertRowFast(const std::uint8_t *in, std::uint32_t *out, std::uint32_t pixels) {
#if defined(USBCAMSDK_HAVE_SSSE3_PATH)
    if (haveAvx2()) {
        convertRowWide<kRedHigh>(in, out, pixels);
        return;
    }
    if (haveSsse3()) {
        convertRowShuffled<kRedHigh>(in, out, pixels);
        return;
    }
#endif
    convertRowPlain<kRedHigh>(in, out, pixels);
}

}  // namespace

void X11Presenter::ImageHeaderFree::operator()(XImage *image) const {
    image->data = nullptr;
    XDestroyImage(image);
}

Result<std::unique_ptr<WindowPresenter>> openWindowPresenter(unsigned long window,
                                                             ConnectionBreaker *breaker) {
    X11PresenterOptions options;
    options.breaker = breaker;
    Result<std::unique_ptr<X11Presenter>> opened = X11Presenter::open(window, options);
    if (!opened.ok()) return opened.status();
    return std::unique_ptr<WindowPresenter>(std::move(opened).value());
}

Result<std::unique_ptr<X11Presenter>> X11Presenter::open(unsigned long window,
                                                         const X11PresenterOptions &options) {
    const char *name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return Status::failure(USB_ERROR_INTERNAL, "no DISPLAY, preview runs without drawing");
    // XOpenDisplay cannot be interrupted: a server that answers nothing is found out first.
    switch (probeServer(name, options.breaker, kServerAnswerWait)) {
        case ServerProbe::Silent:
            return Status::failure(USB_ERROR_INTERNAL,
                                   std::string("the X server ") + name +
                                       " does not answer, preview runs without drawing");
        case ServerProbe::Broken:
            return Status::failure(USB_ERROR_INTERNAL, "stopped before the X server answered");
        case ServerProbe::Answered:
        case ServerProbe::Unknown:
            break;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Status::failure(USB_ERROR_INTERNAL, std::string("cannot open display ") + name +
                                                       ", preview runs without drawing");
    std::unique_ptr<X11Presenter> presenter(new X11Presenter(display, window, options));
    const Status prepared = presenter->prepare();
    if (!prepared.ok()) return prepared;
    return {std::move(presenter)};
}

X11Presenter::X11Presenter(Display *display, unsigned long window,
                           const X11PresenterOptions &options)
    : display_(display), options_(options), window_(static_cast<Window>(window)) {
    trap_.emplace(display);
    if (options_.breaker != nullptr) options_.breaker->use(ConnectionNumber(display));
}

X11Presenter::~X11Presenter() {
    const bool usable = this->usable();
    for (auto &shared : shared_) {
        if (shared && usable) shared->detach();
        shared.reset();  // the server keeps its own mapping for a put it still has queued
    }
    image_.reset();
    // Also on a lost connection: it frees the client's copy, and queues nothing on a dead one.
    if (gc_ != nullptr) XFreeGC(display_.get(), gc_);
    if (usable && this->usable()) XSync(display_.get(), False);
    if (options_.breaker != nullptr) options_.breaker->release();
    display_.reset();
    trap_.reset();
}

Status X11Presenter::prepare() {
    Display *display = display_.get();
    XSelectInput(display, window_, StructureNotifyMask);
    XWindowAttributes attributes{};
    const int got = XGetWindowAttributes(display, window_, &attributes);  // Xlib's Status
    XSync(display, False);
    if (got == 0) return Status::failure(USB_ERROR_INTERNAL, "window cannot be used");
    const Status errors = checkErrors();
    if (!errors.ok()) return errors;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    if (visual_->c_class != TrueColor || (depth_ != 24 && depth_ != 32))
        return Status::failure(
            USB_ERROR_INTERNAL,
            "window visual is not 24/32-bit TrueColor, preview runs without drawing");
    if (visual_->red_mask == 0xff0000 && visual_->green_mask == 0xff00 &&
        visual_->blue_mask == 0xff) {
        layout_ = PixelLayout::Xrgb;
    } else if (visual_->red_mask == 0xff && visual_->green_mask == 0xff00 &&
               visual_->blue_mask == 0xff0000) {
        layout_ = PixelLayout::Xbgr;
    } else {
        layout_ = PixelLayout::Shifted;
    }
    redShift_ = shiftOf(visual_->red_mask);
    greenShift_ = shiftOf(visual_->green_mask);
    blueShift_ = shiftOf(visual_->blue_mask);
    windowWidth_ = static_cast<std::uint32_t>(attributes.width > 0 ? attributes.width : 1);
    windowHeight_ = static_cast<std::uint32_t>(attributes.height > 0 ? attributes.height : 1);
    XGCValues values{};
    values.foreground = 0;  // black in a TrueColor visual: the bars
    values.graphics_exposures = False;
    gc_ = XCreateGC(display, window_, GCForeground | GCGraphicsExposures, &values);
    // Shared memory needs the server on this machine: a display name without a host (":0",
    // "unix:0", or a socket path) says so.
    const char *displayName = DisplayString(display);
    const bool local = displayName != nullptr && (displayName[0] == ':' || displayName[0] == '/' ||
                                                  std::strncmp(displayName, "unix:", 5) == 0);
    if (local && XShmQueryExtension(display)) {
        sharedMemoryOffered_ = true;
        completionEvent_ = XShmGetEventBase(display) + ShmCompletion;
    }
    XSync(display, False);
    return checkErrors();
}

void X11Presenter::handleEvents() {
    Display *display = display_.get();
    while (usable() && XPending(display) > 0 && usable()) {
        XEvent event;
        XNextEvent(display, &event);
        if (sharedMemory_ && event.type == completionEvent_) {
            const ShmSeg segment = reinterpret_cast<const XShmCompletionEvent &>(event).shmseg;
            for (auto &shared : shared_)
                if (shared && shared->segment() == segment) shared->setPending(false);
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
            windowWidth_ =
                static_cast<std::uint32_t>(event.xconfigure.width > 0 ? event.xconfigure.width : 1);
            windowHeight_ = static_cast<std::uint32_t>(
                event.xconfigure.height > 0 ? event.xconfigure.height : 1);
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            gone_ = true;
        }
    }
}

Status X11Presenter::checkErrors() {
    if (trap_->connectionLost()) {
        gone_ = true;
        return Status::failure(USB_ERROR_INTERNAL, "connection to the X server lost");
    }
    const int error = trap_->takeError();
    if (error == Success) return Status::success();
    gone_ = true;
    if (error == BadWindow || error == BadDrawable)
        return Status::failure(USB_ERROR_INTERNAL, "window destroyed");
    char text[128] = {0};
    XGetErrorText(display_.get(), error, text, sizeof text - 1);
    return Status::failure(USB_ERROR_INTERNAL, std::string("X error: ") + text);
}

Status X11Presenter::layOut(const Frame &frame) {
    if ((image_ || sharedMemory_) && frame.width == laidOutFrameWidth_ &&
        frame.height == laidOutFrameHeight_ && windowWidth_ == laidOutWindowWidth_ &&
        windowHeight_ == laidOutWindowHeight_)
        return Status::success();
    const std::uint64_t fw = frame.width > 0 ? frame.width : 1;
    const std::uint64_t fh = frame.height > 0 ? frame.height : 1;
    const std::uint64_t ww = windowWidth_;
    const std::uint64_t wh = windowHeight_;
    // The largest picture of the frame's aspect ratio that fits the window, centred.
    std::uint64_t width = ww;
    std::uint64_t height = (ww * fh + fw / 2) / fw;
    if (height > wh) {
        height = wh;
        width = (wh * fw + fh / 2) / fh;
    }
    pictureWidth_ = static_cast<std::uint32_t>(width > 0 ? width : 1);
    pictureHeight_ = static_cast<std::uint32_t>(height > 0 ? height : 1);
    pictureX_ = (windowWidth_ - std::min(windowWidth_, pictureWidth_)) / 2;
    pictureY_ = (windowHeight_ - std::min(windowHeight_, pictureHeight_)) / 2;
    columns_.resize(pictureWidth_);
    scaledRow_.resize(static_cast<std::size_t>(pictureWidth_) * 3);
    for (std::uint32_t x = 0; x < pictureWidth_; ++x)
        columns_[x] =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * fw / pictureWidth_);
    laidOutFrameWidth_ = 0;  // until the images for the new size exist
    image_.reset();
    for (auto &shared : shared_) {
        if (shared) shared->detach();
        shared.reset();
    }
    sharedMemory_ = false;
    if (sharedMemoryOffered_) {
        const Status made = makeSharedImages();
        if (!made.ok()) return made;
    }
    if (!sharedMemory_) {
        bandRows_ = std::max<std::uint32_t>(1, kBandBytes / (pictureWidth_ * 4));
        bandRows_ = std::min(bandRows_, pictureHeight_);
        pixels_.assign(static_cast<std::size_t>(pictureWidth_) * bandRows_, 0);
        image_.reset(XCreateImage(display_.get(), visual_, static_cast<unsigned>(depth_), ZPixmap,
                                  0, reinterpret_cast<char *>(pixels_.data()), pictureWidth_,
                                  bandRows_, 32, static_cast<int>(pictureWidth_ * 4)));
        if (!image_ || image_->bits_per_pixel != 32) {
            gone_ = true;
            return Status::failure(USB_ERROR_INTERNAL, "cannot make an image for the window");
        }
        const std::uint32_t probe = 1;
        image_->byte_order =
            *reinterpret_cast<const unsigned char *>(&probe) == 1 ? LSBFirst : MSBFirst;
    }
    laidOutFrameWidth_ = frame.width;
    laidOutFrameHeight_ = frame.height;
    laidOutWindowWidth_ = windowWidth_;
    laidOutWindowHeight_ = windowHeight_;
    return Status::success();
}

void X11Presenter::convertRow(const std::uint8_t *in, std::uint32_t *out,
                              std::uint32_t pixels) const {
    switch (layout_) {
        case PixelLayout::Xrgb:
            convertRowFast<true>(in, out, pixels);
            return;
        case PixelLayout::Xbgr:
            convertRowFast<false>(in, out, pixels);
            return;
        case PixelLayout::Shifted:
            for (std::uint32_t x = 0; x < pixels; ++x, in += 3)
                out[x] = (static_cast<std::uint32_t>(in[0]) << redShift_) |
                         (static_cast<std::uint32_t>(in[1]) << greenShift_) |
                         (static_cast<std::uint32_t>(in[2]) << blueShift_);
            return;
    }
}

template <typename RowAt>
void X11Presenter::fillRows(const Frame &frame, std::uint32_t firstRow, std::uint32_t rows,
                            RowAt rowAt) {
    const bool sameSize = pictureWidth_ == frame.width && pictureHeight_ == frame.height;
    std::uint32_t lastSourceRow = UINT32_MAX;
    std::uint32_t *previous = nullptr;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t y = firstRow + row;
        std::uint32_t *out = rowAt(row);
        if (sameSize) {
            convertRow(frame.pixel(0, y), out, pictureWidth_);
            continue;
        }
        // Scaled: the nearest frame row and columns; a row that repeats the one before is
        // copied from it.
        const auto sourceRow = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) *
                                                          frame.height / pictureHeight_);
        if (sourceRow == lastSourceRow) {
            std::copy(previous, previous + pictureWidth_, out);
            previous = out;
            continue;
        }
        lastSourceRow = sourceRow;
        previous = out;
        const std::uint8_t *in = frame.pixel(0, sourceRow);
        std::uint8_t *gathered = scaledRow_.data();
        for (std::uint32_t x = 0; x < pictureWidth_; ++x, gathered += 3) {
            const std::uint8_t *pixel = in + static_cast<std::size_t>(columns_[x]) * 3;
            gathered[0] = pixel[0];
            gathered[1] = pixel[1];
            gathered[2] = pixel[2];
        }
        convertRow(scaledRow_.data(), out, pictureWidth_);
    }
}

void X11Presenter::fillBand(const Frame &frame, std::uint32_t firstRow, std::uint32_t rows) {
    fillRows(frame, firstRow, rows, [this](std::uint32_t row) {
        return pixels_.data() + static_cast<std::size_t>(row) * pictureWidth_;
    });
}

Status X11Presenter::makeSharedImages() {
    // Errors of earlier frames are told apart from the server's answer to the attach.
    XSync(display_.get(), False);
    const Status before = checkErrors();
    if (!before.ok()) return before;
    for (auto &shared : shared_) {
        // A segment that cannot be made means XPutImage, as a refusal does.
        Result<std::unique_ptr<X11SharedImage>> made =
            X11SharedImage::make(display_.get(), visual_, depth_, pictureWidth_, pictureHeight_,
                                 options_.brokenSharedAttach);
        shared = made.ok() ? std::move(made).value() : nullptr;
        if (!usable()) return checkErrors();
        const bool refused = trap_->takeError() != Success;
        if (shared && !refused) continue;
        // The server will not read our memory: XPutImage from now on. The ones it attached
        // before are let go.
        shared.reset();
        for (auto &made : shared_) {
            if (made) made->detach();
            made.reset();
        }
        sharedMemoryOffered_ = false;
        return Status::success();
    }
    sharedMemory_ = true;
    nextShared_ = 0;
    return Status::success();
}

void X11Presenter::drawBars() {
    Display *display = display_.get();
    const std::uint32_t right = pictureX_ + pictureWidth_;
    const std::uint32_t bottom = pictureY_ + pictureHeight_;
    if (pictureX_ > 0) XFillRectangle(display, window_, gc_, 0, 0, pictureX_, windowHeight_);
    if (right < windowWidth_)
        XFillRectangle(display, window_, gc_, static_cast<int>(right), 0, windowWidth_ - right,
                       windowHeight_);
    if (pictureY_ > 0) XFillRectangle(display, window_, gc_, 0, 0, windowWidth_, pictureY_);
    if (bottom < windowHeight_)
        XFillRectangle(display, window_, gc_, 0, static_cast<int>(bottom), windowWidth_,
                       windowHeight_ - bottom);
}

bool X11Presenter::serverHungUp() {
    pollfd connection{ConnectionNumber(display_.get()), POLLRDHUP, 0};
    if (::poll(&connection, 1, 0) <= 0) return false;
    if ((connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return false;
    hungUp_ = true;
    gone_ = true;
    return true;
}

Status X11Presenter::present(const Frame &frame) {
    if (gone_) return ended_;
    const Status drawn = draw(frame);
    if (!drawn.ok()) ended_ = drawn;
    return drawn;
}

Status X11Presenter::draw(const Frame &frame) {
    // A server that went away between frames is noticed here, before Xlib writes to it. One
    // that goes away while a frame is written is noticed by Xlib (the trap keeps the process
    // alive), which then releases its display lock twice: harmless on a dead connection used by
    // one thread, but ThreadSanitizer reports it.
    if (serverHungUp())
        return Status::failure(USB_ERROR_INTERNAL, "connection to the X server lost");
    handleEvents();  // also runs the error handler for replies to earlier frames
    Status status = checkErrors();
    if (!status.ok()) return status;
    if (gone_) return Status::failure(USB_ERROR_INTERNAL, "window destroyed");
    status = layOut(frame);
    if (!status.ok()) return status;
    status = checkErrors();
    if (!status.ok()) return status;
    status = sharedMemory_ ? presentShared(frame) : presentInBands(frame);
    if (!status.ok()) return status;
    if (!usable()) return checkErrors();
    drawBars();
    if (!usable()) return checkErrors();
    XFlush(display_.get());  // replies and errors are read with the next frame
    return checkErrors();
}

X11SharedImage *X11Presenter::freeSharedImage() {
    const auto deadline = std::chrono::steady_clock::now() + kCompletionWait;
    for (;;) {
        for (unsigned i = 0; i < 2; ++i) {
            X11SharedImage *shared = shared_[(nextShared_ + i) % 2].get();
            if (!shared->pending()) {
                nextShared_ = (nextShared_ + i + 1) % 2;
                return shared;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || gone_ || !usable()) return nullptr;
        // Only reads: the requests of the frames before were flushed when they were sent.
        pollfd connection{ConnectionNumber(display_.get()), POLLIN, 0};
        if (::poll(&connection, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        handleEvents();
    }
}

Status X11Presenter::presentShared(const Frame &frame) {
    X11SharedImage *shared = freeSharedImage();
    if (!usable() || gone_) {
        const Status errors = checkErrors();
        return errors.ok() ? Status::failure(USB_ERROR_INTERNAL, "window destroyed") : errors;
    }
    if (shared == nullptr) {  // the server is still reading both: this frame is left out
        ++framesLeftOut_;
        return Status::success();
    }
    fillRows(frame, 0, pictureHeight_, [shared](std::uint32_t row) { return shared->row(row); });
    XShmPutImage(display_.get(), window_, gc_, shared->image(), 0, 0, static_cast<int>(pictureX_),
                 static_cast<int>(pictureY_), pictureWidth_, pictureHeight_, True);
    shared->setPending(true);
    return Status::success();
}

Status X11Presenter::presentInBands(const Frame &frame) {
    // Band by band: each band is converted into the same small buffer and sent at once, so
    // that the socket copies it while it is still in the cache. XPutImage has written the
    // band out when it returns, so the buffer can take the next one.
    for (std::uint32_t firstRow = 0; firstRow < pictureHeight_; firstRow += bandRows_) {
        const std::uint32_t rows = std::min(bandRows_, pictureHeight_ - firstRow);
        fillBand(frame, firstRow, rows);
        XPutImage(display_.get(), window_, gc_, image_.get(), 0, 0, static_cast<int>(pictureX_),
                  static_cast<int>(pictureY_ + firstRow), pictureWidth_, rows);
        if (!usable()) return checkErrors();
    }
    return Status::success();
}

Status X11Presenter::waitUntilDrawn() {
    if (gone_ || !usable()) return ended_;
    XSync(display_.get(), False);
    const Status drawn = checkErrors();
    if (!drawn.ok()) ended_ = drawn;
    return drawn;
}

}  // namespace usbcam
