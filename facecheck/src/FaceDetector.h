// FaceDetector.h - the HOG frontal-face detector and the 68-point face landmark model, loaded
// once, run on grey pictures.
#ifndef FACECHECK_FACEDETECTOR_H
#define FACECHECK_FACEDETECTOR_H

#include <memory>
#include <string>
#include <vector>

#include "GreyImage.h"
#include "facecheck/FaceCheck.h"

namespace facecheck {

// A point in the picture's pixels.
struct Point {
    double x = 0;
    double y = 0;
};

// The landmarks the measures use.
struct FaceLandmarks {
    Point leftEye;   // centre of the eye on the picture's left
    Point rightEye;  // centre of the eye on the picture's right
    Point noseTip;
    Point leftCheek;   // face outline at the height of the eyes, picture's left
    Point rightCheek;  // and right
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
    std::vector<Box> detect(const GreyImage &grey, const Options &options);

    // The landmarks of the face at box. May throw.
    FaceLandmarks landmarks(const GreyImage &grey, const Box &box);

  private:
    struct Models;
    std::unique_ptr<Models> models_;
};

}  // namespace facecheck

#endif
