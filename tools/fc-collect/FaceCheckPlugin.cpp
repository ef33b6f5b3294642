// FaceCheckPlugin.cpp - calling the face check's plug-in through its C entry points (loading it
// is FaceCheckLibrary.cpp's job, and windows/FaceCheckLibrary.cpp's).
#include "FaceCheckPlugin.h"

#include "FaceGate.h"

namespace fccollect {

std::string faceCheckPluginName() { return FC_FACECHECK_PLUGIN_NAME; }

bool FaceCheckPlugin::openDetector(const std::string &cascadePath, std::string &error) {
    // The buffer starts as an empty string, so error ends up empty, not undefined, when create
    // writes no reason. error is overwritten on success too; only the return value tells the
    // outcome.
    char why[512] = "";
    checker_ =
        functions_->create(cascadePath.empty() ? nullptr : cascadePath.c_str(), why, sizeof why);
    error = why;
    return checker_ != nullptr;
}

facecheck::Assessment FaceCheckPlugin::assessFile(const std::string &path) {
    // Zero-initialised, so a field that assess leaves alone reads as no faces, no scores and no
    // problem text.
    facecheck_assessment out{};
    functions_->assess(checker_, path.c_str(), &out);
    facecheck::Assessment assessment;
    // This cast and the one for the verdict need the C numbers of the plug-in interface to match
    // the C++ enumerators; a new value has to be added on both sides.
    assessment.problem = static_cast<facecheck::FileProblem>(out.problem);
    // A std::string must not be built from a null pointer, so null becomes "".
    assessment.problemText = out.problem_text != nullptr ? out.problem_text : "";
    assessment.width = out.width;
    assessment.height = out.height;
    for (size_t i = 0; i < out.face_count; ++i) {
        const facecheck_box &box = out.faces[i];
        assessment.faces.push_back({box.x, box.y, box.width, box.height});
    }
    // Without has_scores the optional stays empty, and facesText then lists the boxes alone.
    if (out.has_scores) {
        facecheck::Scores scores;
        scores.faceSize = out.face_size;
        scores.sharpness = out.sharpness;
        scores.brightness = out.brightness;
        scores.contrast = out.contrast;
        scores.centreOffset = out.centre_offset;
        scores.directionalSharpness = out.directional_sharpness;
        scores.eyesFound = out.eyes_found != 0;
        scores.eyeDistance = out.eye_distance;
        scores.roll = out.roll;
        scores.asymmetry = out.asymmetry;
        assessment.scores = scores;
    }
    assessment.verdict = static_cast<facecheck::Verdict>(out.verdict);
    return assessment;
}

}  // namespace fccollect
