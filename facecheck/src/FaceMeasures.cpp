// FaceMeasures.cpp - Laplacian variance and grey-level statistics of a face region.
#include "FaceMeasures.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace facecheck {
namespace {

constexpr int kSharpnessSide = 128;           // pixels: the face is scaled to this first
constexpr double kSharpnessDeviation = 50.0;  // grey levels: its contrast is stretched to this
constexpr double kFlatDeviation = 1.0;        // below this the face has no detail at all

// Variance of the Laplacian of the face at a standard size and contrast.
double sharpnessOf(const cv::Mat &face) {
    cv::Mat standard;
    cv::resize(face, standard, cv::Size(kSharpnessSide, kSharpnessSide), 0, 0,
               face.cols > kSharpnessSide ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat levels;
    standard.convertTo(levels, CV_64F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(levels, mean, deviation);
    if (deviation[0] < kFlatDeviation) return 0.0;
    levels = (levels - mean[0]) * (kSharpnessDeviation / deviation[0]);
    cv::Mat laplacian;
    cv::Laplacian(levels, laplacian, CV_64F);
    cv::Scalar lapMean, lapDeviation;
    cv::meanStdDev(laplacian, lapMean, lapDeviation);
    return lapDeviation[0] * lapDeviation[0];
}

}  // namespace

Scores measureFace(const cv::Mat &grey, const Box &box) {
    const cv::Mat face = grey(cv::Rect(box.x, box.y, box.width, box.height));
    Scores scores;
    scores.faceSize = static_cast<double>(box.width) / std::min(grey.cols, grey.rows);
    scores.sharpness = sharpnessOf(face);
    cv::Scalar mean, deviation;
    cv::meanStdDev(face, mean, deviation);
    scores.brightness = mean[0];
    scores.contrast = deviation[0];
    const double dx = (box.x + box.width / 2.0) - grey.cols / 2.0;
    const double dy = (box.y + box.height / 2.0) - grey.rows / 2.0;
    scores.centreOffset =
        std::max(std::fabs(dx) / (grey.cols / 2.0), std::fabs(dy) / (grey.rows / 2.0));
    return scores;
}

}  // namespace facecheck
