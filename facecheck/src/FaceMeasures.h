// FaceMeasures.h - the scores of one face: size, sharpness, brightness, contrast, centring,
// directional sharpness, eyes, roll and symmetry.
#ifndef FACECHECK_FACEMEASURES_H
#define FACECHECK_FACEMEASURES_H

#include "FaceDetector.h"
#include "GreyImage.h"
#include "facecheck/FaceCheck.h"

namespace facecheck {

// Measures the face at box (inside the picture) of a grey picture, with its landmarks; Scores
// says how. May throw std::bad_alloc. Any thread.
Scores measureFace(const GreyImage &grey, const Box &box, const FaceLandmarks &landmarks);

}  // namespace facecheck

#endif
