// FaceDetector.cpp - HOG face detection on a scaled copy of the picture, and the landmarks of
// one face.
#include "FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "GreyView.h"

namespace facecheck {
namespace {

// Landmark numbers of the 68-point model, as seen in the picture (the person's right eye is
// on the picture's left).
constexpr int kLeftEyeFirst = 36, kRightEyeFirst = 42, kEyePoints = 6;
constexpr int kNoseTip = 30;
// The model's outline is points 0 to 16 from side to side, so 1 and 15 are mirror images.
constexpr int kLeftOutline = 1, kRightOutline = 15;  // the outline at about the eyes' height

Point pointOf(const dlib::point &point) {
    return {static_cast<double>(point.x()), static_cast<double>(point.y())};
}

// The centre is the mean of the eye's six outline points, not a detected pupil.
Point eyeCentre(const dlib::full_object_detection &shape, int first) {
    Point sum;
    for (int i = first; i < first + kEyePoints; ++i) {
        const Point part = pointOf(shape.part(i));
        sum.x += part.x;
        sum.y += part.y;
    }
    return {sum.x / kEyePoints, sum.y / kEyePoints};
}

// The part of box inside the picture; empty when none is.
Box insidePicture(const Box &box, const GreyImage &grey) {
    // Clips by edges, not by size: x = -10 with width 50 gives left 0, right 40 and so width 40. A
    // box wholly outside comes back with zero sides, which detect drops.
    const int left = std::max(box.x, 0), top = std::max(box.y, 0);
    const int right = std::min(box.x + box.width, grey.width);
    const int bottom = std::min(box.y + box.height, grey.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

}  // namespace

// The face detector is built into dlib and ready at once, whereas the landmark predictor is empty
// until load reads it from the file.
struct FaceDetector::Models {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor landmarks;
};

FaceDetector::FaceDetector() = default;
// Defined here, where Models is complete, as unique_ptr needs for deleting it.
FaceDetector::~FaceDetector() = default;

// Must succeed before detect or landmarks is called, since both use models_ without a test. The
// new models replace the old ones only at the end, so a failed load leaves an earlier set in
// place.
bool FaceDetector::load(const std::string &landmarkPath, std::string &error) noexcept {
    try {
        std::ifstream in(landmarkPath, std::ios::binary);
        if (!in) {
            error = "cannot load the face detector " + landmarkPath;
            return false;
        }
        auto models = std::make_unique<Models>();
        dlib::deserialize(models->landmarks, in);
        // The landmark numbers above are fixed for the 68-point layout; in a model of another size
        // they would mean other points or not exist.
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

// Finds faces on a scaled copy and returns them in the picture's own pixels. The picture must not
// be empty, since its shorter side is a divisor.
std::vector<Box> FaceDetector::detect(const GreyImage &grey, const Options &options) {
    const int shorter = std::min(grey.width, grey.height);
    // A 640x480 picture at side 720 gets scale 1.5, so a face of 80 pixels in the copy is about 53
    // in the original. A side of 0 or less turns scaling off.
    const double scale =
        options.detectionSide > 0 ? static_cast<double>(options.detectionSide) / shorter : 1.0;
    const GreyImage scaled =
        scale != 1.0 ? scaleGrey(grey, scale, scale < 1.0 ? Resampling::Area : Resampling::Linear)
                     : grey;
    const GreyView image(scaled);
    std::vector<dlib::rect_detection> found;
    models_->detector(image, found, options.minDetectionScore);

    // Measured in original pixels: 0.05 of a shorter side of 480 is 24.
    const int smallest = static_cast<int>(std::lround(options.minDetectedFace * shorter));
    std::vector<Box> faces;
    for (const dlib::rect_detection &hit : found) {
        const dlib::rectangle &r = hit.rect;
        // Dividing by the scale leads back to the picture: left 300 at scale 1.5 becomes 200.
        // Windows may reach over the border, so the box is clipped, and the width test below sees
        // only the visible part.
        const Box box = insidePicture({static_cast<int>(std::lround(r.left() / scale)),
                                       static_cast<int>(std::lround(r.top() / scale)),
                                       static_cast<int>(std::lround(r.width() / scale)),
                                       static_cast<int>(std::lround(r.height() / scale))},
                                      grey);
        if (box.width > 0 && box.height > 0 && box.width >= smallest) faces.push_back(box);
    }
    // Equal x falls back to y, so that faces above one another also have a fixed order.
    std::sort(faces.begin(), faces.end(),
              [](const Box &a, const Box &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return faces;
}

// Works on the unscaled picture, so the marks need no conversion and share their coordinates with
// the box from detect.
FaceLandmarks FaceDetector::landmarks(const GreyImage &grey, const Box &box) {
    const GreyView image(grey);
    // dlib rectangles include their right and bottom edges: x = 100 with width 50 ends at 149.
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
