// frame.cpp - basic drawing on frames.
#include "base/frame.h"

#include <algorithm>

namespace usbcam {

// Clipping turns the rectangle into half-open bounds: x = -5 with w = 10 gives columns 0 to 4. A
// negative size or a rectangle outside the frame leaves an end at or below its start, so no pixel
// is written.
void fillRect(Frame &frame, long x, long y, long w, long h, Rgb colour) {
    const long x0 = std::max(0L, x);
    const long y0 = std::max(0L, y);
    const long x1 = std::min(static_cast<long>(frame.width), x + w);
    const long y1 = std::min(static_cast<long>(frame.height), y + h);
    for (long row = y0; row < y1; ++row) {
        std::uint8_t *p =
            frame.pixel(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(row));
        for (long column = x0; column < x1; ++column, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

Frame scaleFrame(const Frame &source, std::uint32_t width, std::uint32_t height) {
    Frame scaled(width, height);
    // An empty source has no pixel to copy, so the result is the requested size with all bytes
    // zero, which is black.
    if (source.width == 0 || source.height == 0) return scaled;
    // Source columns are worked out once and reused for each row. Rounding down keeps them in
    // range: from 1920 to 640 wide, x = 639 gives 1917. The product is 64-bit so that large widths
    // do not overflow.
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t x = 0; x < width; ++x)
        columns[x] =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * source.width / width);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t sourceRow =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * source.height / height);
        std::uint8_t *out = scaled.pixel(0, y);
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const std::uint8_t *in = source.pixel(columns[x], sourceRow);
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return scaled;
}

Frame coverFrame(const Frame &source, std::uint32_t width, std::uint32_t height) {
    Frame covered(width, height);
    // The target sizes are checked as well because they are divisors below.
    if (source.width == 0 || source.height == 0 || width == 0 || height == 0) return covered;
    // The part of source that is shown: the largest centred window of the frame's shape.
    // source.width / source.height > width / height, compared without division.
    const std::uint64_t sourceWide = static_cast<std::uint64_t>(source.width) * height;
    const std::uint64_t frameWide = static_cast<std::uint64_t>(width) * source.height;
    std::uint64_t windowWidth = source.width;
    std::uint64_t windowHeight = source.height;
    // A wider source loses its sides: 1920x1080 into 640x480 compares 921600 with 691200 and keeps
    // 691200 / 480 = 1440 columns, starting at column 240. A taller one loses top and bottom:
    // 1080x1920 into 1920x1080 keeps 607 rows from row 656. The minimum of 1 covers extreme shapes
    // where the division gives 0.
    if (sourceWide > frameWide) {
        windowWidth = std::max<std::uint64_t>(1, frameWide / height);
    } else if (sourceWide < frameWide) {
        windowHeight = std::max<std::uint64_t>(1, sourceWide / width);
    }
    const std::uint64_t left = (source.width - windowWidth) / 2;
    const std::uint64_t top = (source.height - windowHeight) / 2;
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        // Samples at the middle of each target pixel, hence 2 * x + 1 over 2 * width. With the
        // 1440-column window at 240 and width 640, x = 0 reads column 241 and x = 639 reads 1678,
        // inside the window's end at 1680.
        columns[x] = static_cast<std::uint32_t>(left + (2 * x + 1) * windowWidth / (2 * width));
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto sourceRow = static_cast<std::uint32_t>(top + (2 * std::uint64_t{y} + 1) *
                                                                    windowHeight / (2 * height));
        std::uint8_t *out = covered.pixel(0, y);
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const std::uint8_t *in = source.pixel(columns[x], sourceRow);
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return covered;
}

}  // namespace usbcam
