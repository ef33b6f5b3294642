// FaceDetector.h - the HOG frontal-face detector and the 68-point face landmark model, loaded
// once, run on grey pictures.
#ifndef FACECHECK_FACEDETECTOR_H
#define FACECHECK_FACEDETECTOR_H

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "facecheck/FaceCheck.h"

namespace facecheck {

// The landmarks the measures use, in the picture's pixels.
struct FaceLandmarks {
    cv::Point2d leftEye;   // centre of the eye on the picture's left
    cv::Point2d rightEye;  // centre of the eye on the picture's right
    cv::Point2d noseTip;
    cv::Point2d leftCheek;   // face outline at the height of the eyes, picture's left
    cv::Point2d rightCheek;  // and right
};

// Owns the detector and the landmark model. detect() and landmarks() use scratch buffers of
// the detector: one thread at a time.
class FaceDetector {
  public:
    FaceDetector();
    ~FaceDetector();
    FaceDetector(const FaceDetector &) = delete;
    FaceDetector &operator=(const FaceDetector &) = delete;

    // Sets up the detector and loads the landmark model file. False, with the reason in error,
    // when it cannot be loaded. Throws nothing.
    bool load(const std::string &landmarkPath, std::string &error) noexcept;

    // The faces in a grey picture, left to right, in the picture's pixels. Scales the picture
    // to detectionSide first (see Options). May throw.
    std::vector<Box> detect(const cv::Mat &grey, const Options &options);

    // The landmarks of the face at box. May throw.
    FaceLandmarks landmarks(const cv::Mat &grey, const Box &box);

  private:
    struct Models;
    std::unique_ptr<Models> models_;
};

}  // namespace facecheck

#endif
