// FaceText.cpp - wording of the face check's results.
#include "FaceText.h"

#include <cstdio>
#include <cstdlib>

#include "FaceDetectorFile.h"
#include "ToolError.h"

namespace fccollect {
namespace {

std::string boxText(const facecheck::Box &box) {
    return std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) +
           "x" + std::to_string(box.height);
}

// The buffer holds 63 characters and the terminator; snprintf cuts off anything longer. For
// example, fixed(0.194, 2) gives "0.19".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

std::unique_ptr<FaceCheckPlugin> openFaceChecker() {
    // The plug-in first: without it the detector file's own package is not the advice to give.
    std::unique_ptr<FaceCheckPlugin> checker = FaceCheckPlugin::load();
    const std::string cascade = faceDetectorPath(defaultFaceDetectorPath());
    // The file is examined before the plug-in tries it, so that a simple cause such as "missing"
    // is reported as such. openDetector can then fail only for a file that passed this test, which
    // is why its failure is worded as a matter of content.
    const std::string problem = faceDetectorFileProblem(cascade);
    if (!problem.empty()) {
        throw PlainFailure(faceDetectorFailure(cascade, problem), kExitFaceDetector);
    }
    std::string error;
    if (!checker->openDetector(cascade, error)) {
        // The line uses a fixed cause and leaves out the plug-in's own words in error. The throw
        // also releases checker, and with it the loaded plug-in.
        throw PlainFailure(
            faceDetectorFailure(cascade, "it does not load as a face landmark model"),
            kExitFaceDetector);
    }
    return checker;
}

std::string facesText(const facecheck::Assessment &assessment) {
    if (assessment.faces.empty()) return "";
    // There is one set of scores for the whole assessment, and it is printed with the first box.
    // Without scores the boxes are listed instead, even when there is just one: "faces 18,108
    // 70x70".
    if (assessment.scores) {
        const facecheck::Scores &scores = *assessment.scores;
        return "face " + boxText(assessment.faces.front()) + ", size " + fixed(scores.faceSize, 2) +
               ", sharpness " + fixed(scores.sharpness, 1) + ", brightness " +
               fixed(scores.brightness, 1) + ", contrast " + fixed(scores.contrast, 1) +
               ", offset " + fixed(scores.centreOffset, 2);
    }
    std::string text = "faces ";
    for (size_t i = 0; i < assessment.faces.size(); ++i) {
        // The separator goes before each box but the first, so none is left at the end.
        if (i > 0) text += "; ";
        text += boxText(assessment.faces[i]);
    }
    return text;
}

std::string hintFor(const facecheck::Assessment &assessment) {
    // Tested before the verdict, which is not looked at when the picture could not be read.
    if (assessment.problem != facecheck::FileProblem::None) {
        return "no picture: " + assessment.problemText;
    }
    // There is no default case, so a compiler that checks switches over enums can warn when a new
    // verdict has no advice here.
    switch (assessment.verdict) {
        case facecheck::Verdict::Good:
            return "good";
        case facecheck::Verdict::NoFace:
            return "no face";
        case facecheck::Verdict::SeveralFaces:
            // With two boxes this reads "2 faces: one person only".
            return std::to_string(assessment.faces.size()) + " faces: one person only";
        case facecheck::Verdict::FaceTooSmall:
            return "move closer";
        case facecheck::Verdict::Blurred:
            return "hold still";
        case facecheck::Verdict::TooDark:
            return "more light";
        case facecheck::Verdict::TooBright:
            return "less light";
        case facecheck::Verdict::OffCentre:
            return "move to the centre";
        case facecheck::Verdict::EyesNotFound:
            return "show both eyes";
        case facecheck::Verdict::HeadTilted:
            return "hold the head upright";
        case facecheck::Verdict::TurnedAway:
            return "look into the camera";
    }
    // Reached only by a value that no case names, which is possible because assessFile casts the
    // verdict from a plain number. The plain verdict text then stands in for advice.
    return facecheck::verdictText(assessment.verdict);
}

}  // namespace fccollect
