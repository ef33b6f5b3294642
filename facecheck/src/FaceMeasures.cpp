// FaceMeasures.cpp - Laplacian variance, directional detail and grey-level statistics of a face
// region; eye distance, roll and symmetry from its landmarks.
#include "FaceMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace facecheck {
namespace {

constexpr int kSharpnessSide = 128;           // pixels: the face is scaled to this first
constexpr double kSharpnessDeviation = 50.0;  // grey levels: its contrast is stretched to this
constexpr double kFlatDeviation = 1.0;        // below this the face has no detail at all
constexpr double kPi = 3.14159265358979323846;

// A square of grey levels as doubles, row by row.
struct Levels {
    int side = 0;
    std::vector<double> values;

    bool empty() const { return values.empty(); }
    double at(int x, int y) const { return values[static_cast<size_t>(y) * side + x]; }
};

// Mean and standard deviation of values, summed in order.
GreyStatistics statisticsOf(const std::vector<double> &values) {
    double sum = 0, squares = 0;
    for (const double value : values) {
        sum += value;
        squares += value * value;
    }
    const double reciprocal = values.empty() ? 0.0 : 1.0 / values.size();
    GreyStatistics statistics;
    statistics.mean = sum * reciprocal;
    statistics.deviation =
        std::sqrt(std::max(squares * reciprocal - statistics.mean * statistics.mean, 0.0));
    return statistics;
}

// The face at a standard size and contrast; empty when the face is flat.
Levels standardFace(const GreyImage &face) {
    const GreyImage standard =
        resizeGrey(face, kSharpnessSide, kSharpnessSide,
                   face.width > kSharpnessSide ? Resampling::Area : Resampling::Linear);
    Levels levels;
    levels.side = kSharpnessSide;
    levels.values.assign(standard.pixels.begin(), standard.pixels.end());
    const GreyStatistics statistics = statisticsOf(levels.values);
    if (statistics.deviation < kFlatDeviation) return {};
    const double gain = kSharpnessDeviation / statistics.deviation;
    const double offset = -statistics.mean * gain;
    for (double &value : levels.values) value = value * gain + offset;
    return levels;
}

// Variance of the 4-neighbour Laplacian of the standard face; the edges mirror the pixels
// next to them.
double sharpnessOf(const Levels &levels) {
    if (levels.empty()) return 0.0;
    const int last = levels.side - 1;
    auto mirrored = [last](int i) { return i < 0 ? -i : i > last ? 2 * last - i : i; };
    std::vector<double> laplacian;
    laplacian.reserve(levels.values.size());
    for (int y = 0; y <= last; ++y) {
        for (int x = 0; x <= last; ++x) {
            double sum = 0;
            sum += levels.at(x, mirrored(y - 1));
            sum += levels.at(mirrored(x - 1), y);
            sum += -4.0 * levels.at(x, y);
            sum += levels.at(mirrored(x + 1), y);
            sum += levels.at(x, mirrored(y + 1));
            laplacian.push_back(sum);
        }
    }
    const double deviation = statisticsOf(laplacian).deviation;
    return deviation * deviation;
}

// Variance of the second difference of the standard face along one direction (step dx, dy).
double detailAlong(const Levels &levels, int dx, int dy) {
    const double spacing = dx != 0 && dy != 0 ? 2.0 : 1.0;  // squared length of a diagonal step
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 1; y + 1 < levels.side; ++y) {
        for (int x = 1; x + 1 < levels.side; ++x) {
            const double d =
                (levels.at(x - dx, y - dy) - 2 * levels.at(x, y) + levels.at(x + dx, y + dy)) /
                spacing;
            sum += d;
            squares += d * d;
            ++count;
        }
    }
    const double mean = sum / count;
    return squares / count - mean * mean;
}

// The weakest direction's detail over the strongest's: low when motion smeared one direction.
double directionalSharpnessOf(const Levels &levels) {
    if (levels.empty()) return 0.0;
    const double along[] = {detailAlong(levels, 1, 0), detailAlong(levels, 1, 1),
                            detailAlong(levels, 0, 1), detailAlong(levels, -1, 1)};
    const auto [weakest, strongest] = std::minmax_element(std::begin(along), std::end(along));
    return *strongest > 0 ? *weakest / *strongest : 0.0;
}

double distance(const Point &a, const Point &b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool inside(const GreyImage &grey, const Point &point) {
    return point.x >= 0 && point.y >= 0 && point.x < grey.width && point.y < grey.height;
}

double dot(const Point &a, const Point &b) { return a.x * b.x + a.y * b.y; }

}  // namespace

Scores measureFace(const GreyImage &grey, const Box &box, const FaceLandmarks &landmarks) {
    const GreyImage face = cropGrey(grey, box);
    Scores scores;
    scores.faceSize = static_cast<double>(box.width) / std::min(grey.width, grey.height);
    const Levels levels = standardFace(face);
    scores.sharpness = sharpnessOf(levels);
    scores.directionalSharpness = directionalSharpnessOf(levels);
    const GreyStatistics statistics = statisticsOf(face);
    scores.brightness = statistics.mean;
    scores.contrast = statistics.deviation;
    const double dx = (box.x + box.width / 2.0) - grey.width / 2.0;
    const double dy = (box.y + box.height / 2.0) - grey.height / 2.0;
    scores.centreOffset =
        std::max(std::fabs(dx) / (grey.width / 2.0), std::fabs(dy) / (grey.height / 2.0));

    const Point &left = landmarks.leftEye, &right = landmarks.rightEye;
    scores.eyesFound = inside(grey, left) && inside(grey, right);
    scores.eyeDistance = distance(left, right);
    scores.roll = std::atan2(right.y - left.y, right.x - left.x) * 180.0 / kPi;
    // Along the eye line, so that a tilted head measures as an upright one.
    const Point along = scores.eyeDistance > 0 ? Point{(right.x - left.x) / scores.eyeDistance,
                                                       (right.y - left.y) / scores.eyeDistance}
                                               : Point{1, 0};
    const Point outline{landmarks.rightCheek.x - landmarks.leftCheek.x,
                        landmarks.rightCheek.y - landmarks.leftCheek.y};
    const double width = dot(outline, along);
    const Point shift{
        (left.x + right.x) / 2.0 - (landmarks.leftCheek.x + landmarks.rightCheek.x) / 2.0,
        (left.y + right.y) / 2.0 - (landmarks.leftCheek.y + landmarks.rightCheek.y) / 2.0};
    scores.asymmetry = width > 0 ? std::fabs(dot(shift, along)) / width : 1.0;
    return scores;
}

}  // namespace facecheck
