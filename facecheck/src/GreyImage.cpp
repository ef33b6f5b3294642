// GreyImage.cpp - cropping, scaling and grey-level statistics of 8-bit grey pictures.
//
// Scaling keeps to the arithmetic of the 8-bit resize of the common vision libraries, step for
// step: coefficients in float, rounded to 11-bit fixed point for linear interpolation; area
// averaging of whole blocks in integers, of fractional cells in float. The face detector sees
// exactly the pixels it saw when such a library scaled the pictures, and the check gives the
// same verdicts with or without one.
#include "GreyImage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace facecheck {
namespace {

constexpr int kCoefficientBits = 11;
constexpr int kCoefficientOne = 1 << kCoefficientBits;  // 2048: 1.0 in fixed point

// Rounding to the nearest integer, halves to even, as the float-to-integer conversion of the
// processor does.
int roundToInt(double value) { return static_cast<int>(std::lrint(value)); }
int roundToInt(float value) { return static_cast<int>(std::lrint(value)); }

unsigned char toPixel(float value) {
    return static_cast<unsigned char>(std::clamp(roundToInt(value), 0, 255));
}

short toCoefficient(float value) {
    return static_cast<short>(std::clamp(roundToInt(value), -32768, 32767));
}

// One output column (or row) of linear interpolation: the first source index and the two
// fixed-point weights.
struct Tap {
    int source = 0;
    short first = 0;
    short second = 0;
};

// The taps of one direction. areaMode gives the weights of area resampling where it enlarges.
// Columns (edges true) outside the picture take the edge pixel alone, and limit becomes the
// first output column whose second source pixel would lie outside; rows keep their weights
// and repeat the edge row.
std::vector<Tap> linearTaps(int sourceSize, int targetSize, double scale, double inverse,
                            bool areaMode, bool edges, int &limit) {
    std::vector<Tap> taps(static_cast<size_t>(targetSize));
    limit = targetSize;
    for (int d = 0; d < targetSize; ++d) {
        int s;
        float fraction;
        if (!areaMode) {
            fraction = static_cast<float>((d + 0.5) * scale - 0.5);
            s = static_cast<int>(std::floor(fraction));
            fraction -= static_cast<float>(s);
        } else {
            s = static_cast<int>(std::floor(d * scale));
            fraction = static_cast<float>((d + 1) - (s + 1) * inverse);
            fraction = fraction <= 0 ? 0.f : fraction - std::floor(fraction);
        }
        if (edges) {
            if (s < 0) fraction = 0, s = 0;
            if (s + 1 >= sourceSize) {
                limit = std::min(limit, d);
                if (s >= sourceSize - 1) fraction = 0, s = sourceSize - 1;
            }
        }
        taps[static_cast<size_t>(d)] = {s, toCoefficient((1.f - fraction) * kCoefficientOne),
                                        toCoefficient(fraction * kCoefficientOne)};
    }
    return taps;
}

GreyImage resizeLinear(const GreyImage &source, int width, int height, double scaleX, double scaleY,
                       double inverseX, double inverseY, bool areaMode) {
    int xLimit = width, unused = height;
    const std::vector<Tap> columns =
        linearTaps(source.width, width, scaleX, inverseX, areaMode, true, xLimit);
    const std::vector<Tap> rows =
        linearTaps(source.height, height, scaleY, inverseY, areaMode, false, unused);

    // One source row interpolated along x, in fixed point.
    auto horizontal = [&](int y, std::vector<int> &out) {
        const unsigned char *in = source.row(y);
        int d = 0;
        for (; d < xLimit; ++d) {
            const Tap &tap = columns[static_cast<size_t>(d)];
            out[static_cast<size_t>(d)] =
                in[tap.source] * tap.first + in[tap.source + 1] * tap.second;
        }
        for (; d < width; ++d) {
            out[static_cast<size_t>(d)] =
                in[columns[static_cast<size_t>(d)].source] * kCoefficientOne;
        }
    };

    GreyImage target(width, height);
    std::vector<int> upper(static_cast<size_t>(width)), lower(static_cast<size_t>(width));
    int upperRow = -1, lowerRow = -1;
    for (int d = 0; d < height; ++d) {
        const Tap &tap = rows[static_cast<size_t>(d)];
        // Rows beyond the edges repeat the edge row; the weights stay as they are.
        const int first = std::clamp(tap.source, 0, source.height - 1);
        const int second = std::clamp(tap.source + 1, 0, source.height - 1);
        if (first == lowerRow) {
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        if (first != upperRow) horizontal(first, upper), upperRow = first;
        if (second != lowerRow) {
            if (second == upperRow) {
                lower = upper;
            } else {
                horizontal(second, lower);
            }
            lowerRow = second;
        }
        const int b0 = tap.first, b1 = tap.second;
        unsigned char *out = target.row(d);
        for (int x = 0; x < width; ++x) {
            const int value = (((b0 * (upper[static_cast<size_t>(x)] >> 4)) >> 16) +
                               ((b1 * (lower[static_cast<size_t>(x)] >> 4)) >> 16) + 2) >>
                              2;
            out[x] = static_cast<unsigned char>(value);
        }
    }
    return target;
}

// Shrinking by whole factors: the mean of each block, rounded; blocks cut by the edge average
// the pixels they have.
GreyImage resizeAreaWhole(const GreyImage &source, int width, int height, int factorX,
                          int factorY) {
    GreyImage target(width, height);
    const int area = factorX * factorY;
    const float reciprocal = 1.f / static_cast<float>(area);
    const bool halves = factorX == 2 && factorY == 2;
    const int wholeColumns = source.width / factorX;
    for (int dy = 0; dy < height; ++dy) {
        unsigned char *out = target.row(dy);
        const int sy0 = dy * factorY;
        if (sy0 >= source.height) {
            std::memset(out, 0, static_cast<size_t>(width));
            continue;
        }
        const int whole = sy0 + factorY <= source.height ? wholeColumns : 0;
        int dx = 0;
        for (; dx < whole; ++dx) {
            const int sx0 = dx * factorX;
            int sum = 0;
            for (int y = 0; y < factorY; ++y) {
                const unsigned char *in = source.row(sy0 + y) + sx0;
                for (int x = 0; x < factorX; ++x) sum += in[x];
            }
            // Halving rounds halves up, other factors to even.
            out[dx] = halves ? static_cast<unsigned char>((sum + 2) >> 2)
                             : toPixel(static_cast<float>(sum) * reciprocal);
        }
        for (; dx < width; ++dx) {
            const int sx0 = dx * factorX;
            int sum = 0, count = 0;
            for (int y = 0; y < factorY && sy0 + y < source.height; ++y) {
                const unsigned char *in = source.row(sy0 + y);
                for (int x = 0; x < factorX && sx0 + x < source.width; ++x) {
                    sum += in[sx0 + x];
                    ++count;
                }
            }
            out[dx] = count > 0 ? toPixel(static_cast<float>(sum) / static_cast<float>(count)) : 0;
        }
    }
    return target;
}

// One source pixel's share of one target pixel, in one direction.
struct Share {
    int target;
    int source;
    float weight;
};

std::vector<Share> areaShares(int sourceSize, int targetSize, double scale) {
    std::vector<Share> shares;
    shares.reserve(static_cast<size_t>(sourceSize) * 2);
    for (int d = 0; d < targetSize; ++d) {
        const double start = d * scale;
        const double end = start + scale;
        const double cell = std::min(scale, sourceSize - start);
        int first = static_cast<int>(std::ceil(start));
        int last = static_cast<int>(std::floor(end));
        last = std::min(last, sourceSize - 1);
        first = std::min(first, last);
        if (first - start > 1e-3) {
            shares.push_back({d, first - 1, static_cast<float>((first - start) / cell)});
        }
        for (int s = first; s < last; ++s) shares.push_back({d, s, static_cast<float>(1.0 / cell)});
        if (end - last > 1e-3) {
            shares.push_back(
                {d, last, static_cast<float>(std::min(std::min(end - last, 1.0), cell) / cell)});
        }
    }
    return shares;
}

// Shrinking by fractional factors: each target pixel the weighted mean of the source pixels
// its cell covers, summed in float.
GreyImage resizeAreaFractional(const GreyImage &source, int width, int height, double scaleX,
                               double scaleY) {
    const std::vector<Share> columns = areaShares(source.width, width, scaleX);
    const std::vector<Share> rows = areaShares(source.height, height, scaleY);
    GreyImage target(width, height);
    std::vector<float> line(static_cast<size_t>(width)), sum(static_cast<size_t>(width), 0.f);
    int current = rows.empty() ? 0 : rows.front().target;
    for (const Share &row : rows) {
        std::fill(line.begin(), line.end(), 0.f);
        const unsigned char *in = source.row(row.source);
        for (const Share &column : columns) {
            line[static_cast<size_t>(column.target)] +=
                static_cast<float>(in[column.source]) * column.weight;
        }
        if (row.target != current) {
            unsigned char *out = target.row(current);
            for (int x = 0; x < width; ++x) {
                out[x] = toPixel(sum[static_cast<size_t>(x)]);
                sum[static_cast<size_t>(x)] = row.weight * line[static_cast<size_t>(x)];
            }
            current = row.target;
        } else {
            for (int x = 0; x < width; ++x) {
                sum[static_cast<size_t>(x)] += row.weight * line[static_cast<size_t>(x)];
            }
        }
    }
    unsigned char *out = target.row(current);
    for (int x = 0; x < width; ++x) out[x] = toPixel(sum[static_cast<size_t>(x)]);
    return target;
}

GreyImage resizeByScales(const GreyImage &source, int width, int height, double inverseX,
                         double inverseY, Resampling resampling) {
    if (width == source.width && height == source.height) return source;
    const double scaleX = 1. / inverseX, scaleY = 1. / inverseY;
    const int wholeX = roundToInt(scaleX), wholeY = roundToInt(scaleY);
    const bool whole =
        std::fabs(scaleX - wholeX) < DBL_EPSILON && std::fabs(scaleY - wholeY) < DBL_EPSILON;
    // Halving by interpolation is the mean of 2 x 2 blocks.
    if (resampling == Resampling::Linear && whole && wholeX == 2 && wholeY == 2) {
        resampling = Resampling::Area;
    }
    if (resampling == Resampling::Area && scaleX >= 1 && scaleY >= 1) {
        return whole ? resizeAreaWhole(source, width, height, wholeX, wholeY)
                     : resizeAreaFractional(source, width, height, scaleX, scaleY);
    }
    // Area resampling that enlarges in a direction interpolates with area weights.
    return resizeLinear(source, width, height, scaleX, scaleY, inverseX, inverseY,
                        resampling == Resampling::Area);
}

}  // namespace

GreyImage cropGrey(const GreyImage &picture, const Box &box) {
    GreyImage part(box.width, box.height);
    for (int y = 0; y < box.height; ++y) {
        std::memcpy(part.row(y), picture.row(box.y + y) + box.x, static_cast<size_t>(box.width));
    }
    return part;
}

GreyImage resizeGrey(const GreyImage &picture, int width, int height, Resampling resampling) {
    return resizeByScales(picture, width, height, static_cast<double>(width) / picture.width,
                          static_cast<double>(height) / picture.height, resampling);
}

GreyImage scaleGrey(const GreyImage &picture, double factor, Resampling resampling) {
    return resizeByScales(picture, roundToInt(picture.width * factor),
                          roundToInt(picture.height * factor), factor, factor, resampling);
}

GreyStatistics statisticsOf(const GreyImage &picture) {
    std::uint64_t sum = 0, squares = 0;
    for (const unsigned char level : picture.pixels) {
        sum += level;
        squares += static_cast<std::uint64_t>(level) * level;
    }
    const double reciprocal = picture.pixels.empty() ? 0.0 : 1.0 / picture.pixels.size();
    GreyStatistics statistics;
    statistics.mean = static_cast<double>(sum) * reciprocal;
    statistics.deviation = std::sqrt(std::max(
        static_cast<double>(squares) * reciprocal - statistics.mean * statistics.mean, 0.0));
    return statistics;
}

}  // namespace facecheck
