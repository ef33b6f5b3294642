// FaceText.h - the face check's settings and its assessments as text, shared by `check` and
// `capture --face`.
#ifndef FC_COLLECT_FACETEXT_H
#define FC_COLLECT_FACETEXT_H

#include <facecheck/FaceCheck.h>

#include <memory>
#include <string>

#include "FaceCheckPlugin.h"

namespace fccollect {

// The checker of the face check's plug-in, with the default thresholds and the cascade named by
// $FC_FACE_CASCADE, else the built-in one. Throws FaceCheckUnavailable when the plug-in is not
// there, PlainFailure (exit status kExitFaceDetector), naming the file and its package, when
// the detector cannot be loaded. Main thread.
std::unique_ptr<FaceCheckPlugin> openFaceChecker();

// The boxes and scores: "face 176,66 95x95, size 0.19, sharpness 248.1, brightness 157.2,
// contrast 51.8, offset 0.56" for one face, "faces 18,108 70x70; 115,106 67x67" for several,
// "" for none. Pure.
std::string facesText(const facecheck::Assessment &assessment);

// The advice for the verdict (see FaceGate::hint). Pure.
std::string hintFor(const facecheck::Assessment &assessment);

}  // namespace fccollect

#endif
