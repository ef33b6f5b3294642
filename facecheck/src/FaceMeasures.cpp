// FaceMeasures.cpp - Laplacian variance, directional detail and grey-level statistics of a face
// region; eye distance, roll and symmetry from its landmarks.
#include "FaceMeasures.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace facecheck {
namespace {

constexpr int kSharpnessSide = 128;           // pixels: the face is scaled to this first
constexpr double kSharpnessDeviation = 50.0;  // grey levels: its contrast is stretched to this
constexpr double kFlatDeviation = 1.0;        // below this the face has no detail at all

// The face at a standard size and contrast, as doubles; empty when the face is flat.
cv::Mat standardFace(const cv::Mat &face) {
    cv::Mat standard;
    cv::resize(face, standard, cv::Size(kSharpnessSide, kSharpnessSide), 0, 0,
               face.cols > kSharpnessSide ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat levels;
    standard.convertTo(levels, CV_64F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(levels, mean, deviation);
    if (deviation[0] < kFlatDeviation) return {};
    levels = (levels - mean[0]) * (kSharpnessDeviation / deviation[0]);
    return levels;
}

// Variance of the Laplacian of the standard face.
double sharpnessOf(const cv::Mat &levels) {
    if (levels.empty()) return 0.0;
    cv::Mat laplacian;
    cv::Laplacian(levels, laplacian, CV_64F);
    cv::Scalar lapMean, lapDeviation;
    cv::meanStdDev(laplacian, lapMean, lapDeviation);
    return lapDeviation[0] * lapDeviation[0];
}

// Variance of the second difference of the standard face along one direction (step dx, dy).
double detailAlong(const cv::Mat &levels, int dx, int dy) {
    const double spacing = dx != 0 && dy != 0 ? 2.0 : 1.0;  // squared length of a diagonal step
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = 1; y + 1 < levels.rows; ++y) {
        for (int x = 1; x + 1 < levels.cols; ++x) {
            const double d = (levels.at<double>(y - dy, x - dx) - 2 * levels.at<double>(y, x) +
                              levels.at<double>(y + dy, x + dx)) /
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
double directionalSharpnessOf(const cv::Mat &levels) {
    if (levels.empty()) return 0.0;
    const double along[] = {detailAlong(levels, 1, 0), detailAlong(levels, 1, 1),
                            detailAlong(levels, 0, 1), detailAlong(levels, -1, 1)};
    const auto [weakest, strongest] = std::minmax_element(std::begin(along), std::end(along));
    return *strongest > 0 ? *weakest / *strongest : 0.0;
}

double distance(const cv::Point2d &a, const cv::Point2d &b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool inside(const cv::Mat &grey, const cv::Point2d &point) {
    return point.x >= 0 && point.y >= 0 && point.x < grey.cols && point.y < grey.rows;
}

}  // namespace

Scores measureFace(const cv::Mat &grey, const Box &box, const FaceLandmarks &landmarks) {
    const cv::Mat face = grey(cv::Rect(box.x, box.y, box.width, box.height));
    Scores scores;
    scores.faceSize = static_cast<double>(box.width) / std::min(grey.cols, grey.rows);
    const cv::Mat levels = standardFace(face);
    scores.sharpness = sharpnessOf(levels);
    scores.directionalSharpness = directionalSharpnessOf(levels);
    cv::Scalar mean, deviation;
    cv::meanStdDev(face, mean, deviation);
    scores.brightness = mean[0];
    scores.contrast = deviation[0];
    const double dx = (box.x + box.width / 2.0) - grey.cols / 2.0;
    const double dy = (box.y + box.height / 2.0) - grey.rows / 2.0;
    scores.centreOffset =
        std::max(std::fabs(dx) / (grey.cols / 2.0), std::fabs(dy) / (grey.rows / 2.0));

    const cv::Point2d &left = landmarks.leftEye, &right = landmarks.rightEye;
    scores.eyesFound = inside(grey, left) && inside(grey, right);
    scores.eyeDistance = distance(left, right);
    scores.roll = std::atan2(right.y - left.y, right.x - left.x) * 180.0 / CV_PI;
    // Along the eye line, so that a tilted head measures as an upright one.
    const cv::Point2d along =
        scores.eyeDistance > 0 ? (right - left) / scores.eyeDistance : cv::Point2d(1, 0);
    const cv::Point2d outline = landmarks.rightCheek - landmarks.leftCheek;
    const double width = outline.dot(along);
    const cv::Point2d shift =
        (left + right) / 2.0 - (landmarks.leftCheek + landmarks.rightCheek) / 2.0;
    scores.asymmetry = width > 0 ? std::fabs(shift.dot(along)) / width : 1.0;
    return scores;
}

}  // namespace facecheck
