// frame_presenter.cpp - decode or convert a frame for drawing, then draw it.
#include "preview/frame_presenter.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/jpeg_codec.h"

namespace usbcam {

namespace {

// Lets a unique_ptr own the TurboJPEG handle, so every early return in decodeForWindow destroys
// it.
struct TjCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};

// Must run before narrowing to a byte: YUV input can leave the RGB range, and a plain cast would
// wrap a bright 278 to 22.
std::uint8_t clampByte(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Each four bytes Y0 U Y1 V give two pixels that share U and V. Rows are read as tightly packed;
// an odd width or a short buffer gives null, while surplus bytes are ignored.
std::shared_ptr<const Frame> yuyvToRgb(const SourceFrame &frame) {
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    if (frame.width % 2 != 0 || frame.bytes.size() < pixels * 2) return nullptr;
    auto rgb = std::make_shared<Frame>(frame.width, frame.height);
    std::uint8_t *out = rgb->rgb.data();
    const unsigned char *in = frame.bytes.data();
    for (std::size_t pair = 0; pair < pixels / 2; ++pair, in += 4) {
        const int u = in[1] - 128;
        const int v = in[3] - 128;
        for (int half = 0; half < 2; ++half) {
            // Fixed-point video-range conversion, scaled by 256, with 128 added to round. With
            // neutral U and V, luma 16 gives 0 and 235 gives (219 * 298 + 128) >> 8 = 255.
            const int c = (in[half * 2] - 16) * 298;
            *out++ = clampByte((c + 409 * v + 128) >> 8);
            *out++ = clampByte((c - 100 * u - 208 * v + 128) >> 8);
            *out++ = clampByte((c + 516 * u + 128) >> 8);
        }
    }
    return rgb;
}

std::shared_ptr<const Frame> decodeForWindow(const std::vector<unsigned char> &jpeg,
                                             std::uint32_t windowWidth,
                                             std::uint32_t windowHeight) {
    std::unique_ptr<void, TjCloser> handle(tjInitDecompress());
    if (!handle) return nullptr;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const auto size = static_cast<unsigned long>(jpeg.size());
    if (tjDecompressHeader3(handle.get(), jpeg.data(), size, &width, &height, &subsampling,
                            &colourspace) != 0)
        return nullptr;
    // Sizes in 64 bits: a header may claim 65535 x 65535, whose area overflows an int.
    const auto area = [](int w, int h) {
        return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    };
    // Checked before the frame is allocated, since these sizes are only what the header claims.
    if (width <= 0 || height <= 0 || area(width, height) > kMaxPicturePixels) return nullptr;
    int scaledWidth = width;
    int scaledHeight = height;
    if (windowWidth > 0 && windowHeight > 0) {
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        for (int i = 0; factors != nullptr && i < count; ++i) {
            const int w = TJSCALED(width, factors[i]);
            const int h = TJSCALED(height, factors[i]);
            // Both sides must cover the window, so the presenter need not enlarge a reduced
            // picture. For 1920 x 1080 in a 640 x 360 window, 3/8 (720 x 405) wins, as 1/4 (480 x
            // 270) is too small. Enlarging factors never beat the full-size start.
            if (static_cast<std::uint32_t>(w) >= windowWidth &&
                static_cast<std::uint32_t>(h) >= windowHeight &&
                area(w, h) < area(scaledWidth, scaledHeight)) {
                scaledWidth = w;
                scaledHeight = h;
            }
        }
    }
    auto frame = std::make_shared<Frame>(static_cast<std::uint32_t>(scaledWidth),
                                         static_cast<std::uint32_t>(scaledHeight));
    // Pitch 0 means rows of scaledWidth * 3 bytes without padding. An error drops the whole frame,
    // even if some rows were written.
    if (tjDecompress2(handle.get(), jpeg.data(), size, frame->rgb.data(), scaledWidth, 0,
                      scaledHeight, TJPF_RGB, 0) != 0)
        return nullptr;
    return frame;
}

}  // namespace

std::shared_ptr<const Frame> previewPixels(const SourceFrame &frame, std::uint32_t windowWidth,
                                           std::uint32_t windowHeight) {
    switch (frame.encoding) {
        case FrameEncoding::Rgb:
            // Shares the existing pixels and ignores the window size; scaling is left to the
            // presenter.
            return frame.pixels;
        case FrameEncoding::Jpeg:
            return decodeForWindow(frame.bytes, windowWidth, windowHeight);
        case FrameEncoding::Yuyv:
            return yuyvToRgb(frame);
    }
    return nullptr;
}

// Failing to open is logged, not thrown: presenter_ stays empty and show() returns at once.
FramePresenter::FramePresenter(unsigned long window, std::string name, SdkLog &log,
                               ConnectionBreaker *breaker)
    : name_(std::move(name)), log_(log) {
    if (window == 0) return;
    Result<std::unique_ptr<WindowPresenter>> opened = openWindowPresenter(window, breaker);
    if (!opened.ok()) {
        log_.write(kLogWarning, name_ + ": " + opened.message());
        return;
    }
    presenter_ = std::move(opened).value();
    log_.write(kLogInfo, name_ + ": drawing into window " + std::to_string(window));
}

FramePresenter::~FramePresenter() { close(); }

// May be called repeatedly; the destructor calls it too.
void FramePresenter::close() { presenter_.reset(); }

void FramePresenter::show(const SourceFrame &frame) {
    if (!presenter_) return;
    const std::shared_ptr<const Frame> pixels =
        previewPixels(frame, presenter_->windowWidth(), presenter_->windowHeight());
    if (!pixels) return;  // a frame that cannot be decoded is not drawn; the next may be
    const Status drawn = presenter_->present(*pixels);
    if (!drawn.ok()) {
        log_.write(kLogWarning,
                   name_ + ": " + drawn.message() + ", preview goes on without drawing");
        // Dropping the presenter makes later calls return early, so the failure is logged once and
        // drawing is not retried.
        presenter_.reset();
    }
}

}  // namespace usbcam
