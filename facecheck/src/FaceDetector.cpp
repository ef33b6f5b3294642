// FaceDetector.cpp - face detection on a scaled, equalised copy of the picture.
#include "FaceDetector.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace facecheck {
namespace {

constexpr double kScaleStep = 1.1;     // between two detector scales
constexpr int kMinNeighbours = 5;      // overlapping hits that make one face
constexpr int kSmallestSearched = 24;  // pixels: the cascade's own window

}  // namespace

bool FaceDetector::load(const std::string &cascadePath, std::string &error) noexcept {
    try {
        if (cascade_.load(cascadePath) && !cascade_.empty()) return true;
        error = "cannot load the face detector " + cascadePath;
    } catch (const std::exception &exception) {
        error = "cannot load the face detector " + cascadePath + ": " + exception.what();
    }
    return false;
}

std::vector<Box> FaceDetector::detect(const cv::Mat &grey, const Options &options) {
    const int shorter = std::min(grey.cols, grey.rows);
    const double scale = options.detectionSide > 0 && shorter > options.detectionSide
                             ? static_cast<double>(options.detectionSide) / shorter
                             : 1.0;
    cv::Mat scaled;
    if (scale < 1.0) {
        cv::resize(grey, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    } else {
        scaled = grey;
    }
    cv::Mat equalised;
    cv::equalizeHist(scaled, equalised);

    const int smallest = std::max(
        kSmallestSearched, static_cast<int>(std::lround(options.minDetectedFace *
                                                        std::min(scaled.cols, scaled.rows))));
    std::vector<cv::Rect> found;
    cascade_.detectMultiScale(equalised, found, kScaleStep, kMinNeighbours, 0,
                              cv::Size(smallest, smallest));

    std::vector<Box> faces;
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    for (const cv::Rect &hit : found) {
        cv::Rect box(static_cast<int>(std::lround(hit.x / scale)),
                     static_cast<int>(std::lround(hit.y / scale)),
                     static_cast<int>(std::lround(hit.width / scale)),
                     static_cast<int>(std::lround(hit.height / scale)));
        box &= whole;
        if (box.area() > 0) faces.push_back(Box{box.x, box.y, box.width, box.height});
    }
    std::sort(faces.begin(), faces.end(),
              [](const Box &a, const Box &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return faces;
}

}  // namespace facecheck
