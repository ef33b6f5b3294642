// FaceDetector.cpp - HOG face detection on a scaled copy of the picture, and the landmarks of
// one face.
#include "FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>

namespace facecheck {
namespace {

// Landmark numbers of the 68-point model, as seen in the picture (the person's right eye is
// on the picture's left).
constexpr int kLeftEyeFirst = 36, kRightEyeFirst = 42, kEyePoints = 6;
constexpr int kNoseTip = 30;
constexpr int kLeftOutline = 1, kRightOutline = 15;  // the outline at about the eyes' height

cv::Point2d pointOf(const dlib::point &point) {
    return {static_cast<double>(point.x()), static_cast<double>(point.y())};
}

cv::Point2d eyeCentre(const dlib::full_object_detection &shape, int first) {
    cv::Point2d sum;
    for (int i = first; i < first + kEyePoints; ++i) sum += pointOf(shape.part(i));
    return sum / kEyePoints;
}

}  // namespace

struct FaceDetector::Models {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor landmarks;
};

FaceDetector::FaceDetector() = default;
FaceDetector::~FaceDetector() = default;

bool FaceDetector::load(const std::string &landmarkPath, std::string &error) noexcept {
    try {
        std::ifstream in(landmarkPath, std::ios::binary);
        if (!in) {
            error = "cannot load the face detector " + landmarkPath;
            return false;
        }
        auto models = std::make_unique<Models>();
        dlib::deserialize(models->landmarks, in);
        if (models->landmarks.num_parts() != 68) {
            error = "cannot load the face detector " + landmarkPath + ": not a 68-point model";
            return false;
        }
        models_ = std::move(models);
        return true;
    } catch (const std::exception &exception) {
        error = "cannot load the face detector " + landmarkPath + ": " + exception.what();
    }
    return false;
}

std::vector<Box> FaceDetector::detect(const cv::Mat &grey, const Options &options) {
    const int shorter = std::min(grey.cols, grey.rows);
    const double scale =
        options.detectionSide > 0 ? static_cast<double>(options.detectionSide) / shorter : 1.0;
    cv::Mat scaled;
    if (scale != 1.0) {
        cv::resize(grey, scaled, cv::Size(), scale, scale,
                   scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    } else {
        scaled = grey;
    }
    const dlib::cv_image<unsigned char> image(scaled);
    std::vector<dlib::rect_detection> found;
    models_->detector(image, found, options.minDetectionScore);

    const int smallest = static_cast<int>(std::lround(options.minDetectedFace * shorter));
    std::vector<Box> faces;
    const cv::Rect whole(0, 0, grey.cols, grey.rows);
    for (const dlib::rect_detection &hit : found) {
        const dlib::rectangle &r = hit.rect;
        cv::Rect box(static_cast<int>(std::lround(r.left() / scale)),
                     static_cast<int>(std::lround(r.top() / scale)),
                     static_cast<int>(std::lround(r.width() / scale)),
                     static_cast<int>(std::lround(r.height() / scale)));
        box &= whole;
        if (box.area() > 0 && box.width >= smallest) {
            faces.push_back(Box{box.x, box.y, box.width, box.height});
        }
    }
    std::sort(faces.begin(), faces.end(),
              [](const Box &a, const Box &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return faces;
}

FaceLandmarks FaceDetector::landmarks(const cv::Mat &grey, const Box &box) {
    const dlib::cv_image<unsigned char> image(grey);
    const dlib::rectangle face(box.x, box.y, box.x + box.width - 1, box.y + box.height - 1);
    const dlib::full_object_detection shape = models_->landmarks(image, face);
    FaceLandmarks marks;
    marks.leftEye = eyeCentre(shape, kLeftEyeFirst);
    marks.rightEye = eyeCentre(shape, kRightEyeFirst);
    marks.noseTip = pointOf(shape.part(kNoseTip));
    marks.leftCheek = pointOf(shape.part(kLeftOutline));
    marks.rightCheek = pointOf(shape.part(kRightOutline));
    return marks;
}

}  // namespace facecheck
