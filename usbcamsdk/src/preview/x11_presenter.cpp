// x11_presenter.cpp - XPutImage drawing with its own connection.
#include "preview/x11_presenter.h"

#include <cstdlib>

namespace usbcam {

namespace {

int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An XImage over memory owned by the caller; the image header alone is freed here.
struct ImageHeader {
    XImage *image;
    ~ImageHeader() {
        if (image != nullptr) {
            image->data = nullptr;
            XDestroyImage(image);
        }
    }
};

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::open(unsigned long window, std::string &why) {
    const char *name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        why = "no DISPLAY, preview runs without drawing";
        return nullptr;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why = std::string("cannot open display ") + name + ", preview runs without drawing";
        return nullptr;
    }
    std::unique_ptr<X11Presenter> presenter(new X11Presenter(display, window));
    if (!presenter->prepare(why)) return nullptr;
    return presenter;
}

X11Presenter::X11Presenter(Display *display, unsigned long window)
    : display_(display), window_(static_cast<Window>(window)) {
    trap_.emplace(display);
}

X11Presenter::~X11Presenter() {
    if (gc_ != nullptr) XFreeGC(display_.get(), gc_);
    if (!trap_->connectionLost()) XSync(display_.get(), False);
    display_.reset();
    trap_.reset();
}

bool X11Presenter::prepare(std::string &why) {
    Display *display = display_.get();
    XSelectInput(display, window_, StructureNotifyMask);
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(display, window_, &attributes);
    XSync(display, False);
    if (status == 0 || !checkErrors(why)) {
        if (why.empty()) why = "window cannot be used";
        return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    if (visual_->c_class != TrueColor || (depth_ != 24 && depth_ != 32)) {
        why = "window visual is not 24/32-bit TrueColor, preview runs without drawing";
        return false;
    }
    redShift_ = shiftOf(visual_->red_mask);
    greenShift_ = shiftOf(visual_->green_mask);
    blueShift_ = shiftOf(visual_->blue_mask);
    width_ = static_cast<std::uint32_t>(attributes.width > 0 ? attributes.width : 1);
    height_ = static_cast<std::uint32_t>(attributes.height > 0 ? attributes.height : 1);
    gc_ = XCreateGC(display, window_, 0, nullptr);
    XSync(display, False);
    return checkErrors(why);
}

void X11Presenter::handleEvents() {
    Display *display = display_.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
            width_ =
                static_cast<std::uint32_t>(event.xconfigure.width > 0 ? event.xconfigure.width : 1);
            height_ = static_cast<std::uint32_t>(
                event.xconfigure.height > 0 ? event.xconfigure.height : 1);
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
            gone_ = true;
        }
    }
}

bool X11Presenter::checkErrors(std::string &why) {
    if (trap_->connectionLost()) {
        why = "connection to the X server lost";
        gone_ = true;
        return false;
    }
    const int error = trap_->takeError();
    if (error == Success) return true;
    if (error == BadWindow || error == BadDrawable) {
        why = "window destroyed";
    } else {
        char text[128] = {0};
        XGetErrorText(display_.get(), error, text, sizeof text - 1);
        why = std::string("X error: ") + text;
    }
    gone_ = true;
    return false;
}

void X11Presenter::fillImage(const Frame &frame) {
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
    std::vector<std::uint32_t> columns(width_);
    for (std::uint32_t x = 0; x < width_; ++x)
        columns[x] =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * frame.width / width_);
    for (std::uint32_t y = 0; y < height_; ++y) {
        const auto sourceRow =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * frame.height / height_);
        std::uint32_t *out = pixels_.data() + static_cast<std::size_t>(y) * width_;
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint8_t *in = frame.pixel(columns[x], sourceRow);
            out[x] = (static_cast<std::uint32_t>(in[0]) << redShift_) |
                     (static_cast<std::uint32_t>(in[1]) << greenShift_) |
                     (static_cast<std::uint32_t>(in[2]) << blueShift_);
        }
    }
}

bool X11Presenter::present(const Frame &frame, std::string &why) {
    if (gone_) return false;
    Display *display = display_.get();
    handleEvents();
    if (!checkErrors(why)) return false;
    if (gone_) {
        why = "window destroyed";
        return false;
    }
    fillImage(frame);
    ImageHeader header{XCreateImage(display, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                    reinterpret_cast<char *>(pixels_.data()), width_, height_, 32,
                                    static_cast<int>(width_ * 4))};
    if (header.image == nullptr || header.image->bits_per_pixel != 32) {
        why = "cannot make an image for the window";
        gone_ = true;
        return false;
    }
    const std::uint32_t probe = 1;
    header.image->byte_order =
        *reinterpret_cast<const unsigned char *>(&probe) == 1 ? LSBFirst : MSBFirst;
    XPutImage(display, window_, gc_, header.image, 0, 0, 0, 0, width_, height_);
    XSync(display, False);
    return checkErrors(why);
}

bool X11Presenter::waitUntilDrawn(std::string &why) {
    if (gone_) return false;
    XSync(display_.get(), False);
    return checkErrors(why);
}

}  // namespace usbcam
