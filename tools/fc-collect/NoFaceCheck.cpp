// NoFaceCheck.cpp - `check` and `capture --face` in a build without the face check (OpenCV
// was not found, or FC_FACE_CHECK=OFF): both say so and exit with status 2.
#include "Commands.h"
#include "FaceGate.h"

namespace fccollect {

struct FaceGate::Impl {};

std::unique_ptr<FaceGate> FaceGate::open(bool) { return nullptr; }

FaceGate::FaceGate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FaceGate::~FaceGate() = default;

FaceGate::Decision FaceGate::admit(const std::filesystem::path &) { return {}; }

std::string FaceGate::hint(const std::string &) { return {}; }

int runCheck(const CheckOptions &) { return reportNoFaceCheck(); }

}  // namespace fccollect
