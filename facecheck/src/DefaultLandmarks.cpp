// DefaultLandmarks.cpp - the face landmark model the build found (libdlib-data's file).
#include "facecheck/FaceCheck.h"

namespace facecheck {

std::string defaultCascadePath() { return FACECHECK_DEFAULT_LANDMARKS; }

}  // namespace facecheck
