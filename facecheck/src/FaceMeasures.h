// FaceMeasures.h - the scores of one face: size, sharpness, brightness, contrast, centring.
#ifndef FACECHECK_FACEMEASURES_H
#define FACECHECK_FACEMEASURES_H

#include <opencv2/core.hpp>

#include "facecheck/FaceCheck.h"

namespace facecheck {

// Measures the face at box (inside the picture) of a grey picture; Scores says how. May throw
// cv::Exception. Any thread.
Scores measureFace(const cv::Mat &grey, const Box &box);

}  // namespace facecheck

#endif
