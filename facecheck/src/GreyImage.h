// GreyImage.h - an 8-bit grey picture in memory, row by row without padding: what the decoders
// give, the detector reads and the measures look at.
#ifndef FACECHECK_GREYIMAGE_H
#define FACECHECK_GREYIMAGE_H

#include <cstddef>
#include <vector>

#include "facecheck/FaceCheck.h"

namespace facecheck {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height, the top row first

    GreyImage() = default;
    // A width x height picture, every pixel 0. Throws std::bad_alloc.
    GreyImage(int w, int h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}

    bool empty() const { return pixels.empty(); }
    unsigned char *row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const unsigned char *row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// The part of picture inside box (which lies inside the picture), as a picture of its own.
GreyImage cropGrey(const GreyImage &picture, const Box &box);

// How a picture is scaled: Area averages the source pixels a target pixel covers (for
// shrinking); Linear interpolates between the nearest two in each direction (for enlarging).
enum class Resampling { Area, Linear };

// The picture scaled to width x height. The arithmetic is that of the 8-bit resize of the
// common vision libraries, so that a picture scales to the same pixels on every platform and
// as it did when such a library did the scaling for the face check.
GreyImage resizeGrey(const GreyImage &picture, int width, int height, Resampling resampling);

// The picture scaled by factor in both directions; its sides are rounded to the nearest whole
// pixel (halves to even).
GreyImage scaleGrey(const GreyImage &picture, double factor, Resampling resampling);

// The mean and the standard deviation of a picture's grey levels.
struct GreyStatistics {
    double mean = 0;
    double deviation = 0;
};
GreyStatistics statisticsOf(const GreyImage &picture);

}  // namespace facecheck

#endif
