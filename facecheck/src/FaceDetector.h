// FaceDetector.h - the Haar frontal-face cascade, loaded once, run on grey pictures.
#ifndef FACECHECK_FACEDETECTOR_H
#define FACECHECK_FACEDETECTOR_H

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <string>
#include <vector>

#include "facecheck/FaceCheck.h"

namespace facecheck {

// Owns one loaded cascade. detect() changes the cascade's internal buffers: one thread at a
// time.
class FaceDetector {
  public:
    // Loads the cascade file. False, with the reason in error, when it cannot be loaded. Throws
    // nothing.
    bool load(const std::string &cascadePath, std::string &error) noexcept;

    // The faces in a grey picture, left to right, in the picture's pixels. Scales the picture
    // down to detectionSide first (see Options). May throw cv::Exception.
    std::vector<Box> detect(const cv::Mat &grey, const Options &options);

  private:
    cv::CascadeClassifier cascade_;
};

}  // namespace facecheck

#endif
