// dshow_frames.cpp - DIB rows upright and in RGB order, YUY2 and MJPEG samples as they came.
#include "sources/dshow/dshow_frames.h"

#include <cstdlib>

#include "base/frame.h"
#include "sources/mjpeg.h"

namespace usbcam::dshow {

// Copies one DirectShow sample into a SourceFrame whose encoding follows the subtype of the set
// format. A sample must hold at least one whole picture, and bytes after the picture are left out.
// The frame owns its copy, so the sample's buffer can be reused once frameFromSample() returns.
std::size_t dibStride(std::uint32_t width) {
    // Width 5 has 15 bytes of colour: 15 + 3 = 18, and clearing the two low bits gives 16.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

std::shared_ptr<SourceFrame> frameFromSample(const CapsEntry &format, const unsigned char *bytes,
                                             std::size_t size) {
    if (bytes == nullptr || format.width <= 0 || format.height == 0) return nullptr;
    const auto width = static_cast<std::uint32_t>(format.width);
    const auto height = static_cast<std::uint32_t>(std::abs(format.height));
    auto frame = std::make_shared<SourceFrame>();
    frame->width = width;
    frame->height = height;
    switch (format.subtype) {
        case Subtype::Mjpeg: {
            const std::size_t length = completeJpegLength(bytes, size);
            if (length == 0) return nullptr;
            frame->encoding = FrameEncoding::Jpeg;
            frame->bytes.assign(bytes, bytes + length);
            return frame;
        }
        case Subtype::Yuy2: {
            // Widened before multiplying so that the product is not cut to 32 bits; 640 x 480
            // needs 614400 bytes.
            const std::size_t picture = static_cast<std::size_t>(width) * height * 2;
            if (size < picture) return nullptr;
            frame->encoding = FrameEncoding::Yuyv;
            frame->bytes.assign(bytes, bytes + picture);
            return frame;
        }
        case Subtype::Rgb24: {
            const std::size_t stride = dibStride(width);
            if (size < stride * height) return nullptr;
            const bool bottomUp = format.height > 0;
            auto pixels = std::make_shared<Frame>(width, height);
            for (std::uint32_t y = 0; y < height; ++y) {
                // In a bottom-up DIB of 480 rows, output row 0 comes from stored row 479. The
                // stride steps over the padding that the pixel loop does not read.
                const unsigned char *row = bytes + stride * (bottomUp ? height - 1 - y : y);
                std::uint8_t *out = pixels->pixel(0, y);
                for (std::uint32_t x = 0; x < width; ++x, row += 3, out += 3) {
                    out[0] = row[2];
                    out[1] = row[1];
                    out[2] = row[0];
                }
            }
            frame->encoding = FrameEncoding::Rgb;
            frame->pixels = std::move(pixels);
            return frame;
        }
        default:
            return nullptr;
    }
}

}  // namespace usbcam::dshow
