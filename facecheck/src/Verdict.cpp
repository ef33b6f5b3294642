// Verdict.cpp - the verdict from faces and scores, in the fixed order of reasons.
#include <cmath>

#include "facecheck/FaceCheck.h"

namespace facecheck {

// Returns string literals, which the caller never frees. The switch has no default, which lets a
// compiler warn about an enumerator without a text; a value outside the enumeration falls through
// to "unknown".
const char *verdictText(Verdict verdict) noexcept {
    switch (verdict) {
        case Verdict::Good:
            return "good";
        case Verdict::NoFace:
            return "no face";
        case Verdict::SeveralFaces:
            return "several faces";
        case Verdict::FaceTooSmall:
            return "face too small";
        case Verdict::Blurred:
            return "blurred";
        case Verdict::TooDark:
            return "too dark";
        case Verdict::TooBright:
            return "too bright";
        case Verdict::OffCentre:
            return "off centre";
        case Verdict::EyesNotFound:
            return "eyes not found";
        case Verdict::HeadTilted:
            return "head tilted";
        case Verdict::TurnedAway:
            return "turned away";
    }
    return "unknown";
}

// The first rule that fails decides, so a picture that is both tilted and dark is reported as
// tilted. A score exactly at its limit passes, as every comparison is strict.
Verdict verdictFor(const std::vector<Box> &faces, const std::optional<Scores> &scores,
                   const Options &options) noexcept {
    if (faces.empty()) return Verdict::NoFace;
    if (faces.size() > 1) return Verdict::SeveralFaces;
    if (!scores) return Verdict::NoFace;  // one face that was not measured
    if (scores->faceSize < options.minFaceSize) return Verdict::FaceTooSmall;
    // Comes before the eye distance, roll and asymmetry checks, so those are judged only when eyes
    // were found.
    if (!scores->eyesFound) return Verdict::EyesNotFound;
    if (scores->eyeDistance < options.minEyeDistance) return Verdict::FaceTooSmall;
    // The sign is dropped so that one limit serves both directions: with a maxRoll of 10, -12
    // fails just as 12 does.
    if (std::fabs(scores->roll) > options.maxRoll) return Verdict::HeadTilted;
    if (scores->asymmetry > options.maxAsymmetry) return Verdict::TurnedAway;
    if (scores->sharpness < options.minSharpness) return Verdict::Blurred;
    // Either sharpness score alone is enough for Blurred; passing the first does not excuse the
    // second.
    if (scores->directionalSharpness < options.minDirectionalSharpness) return Verdict::Blurred;
    if (scores->brightness < options.minBrightness) return Verdict::TooDark;
    if (scores->brightness > options.maxBrightness) return Verdict::TooBright;
    if (scores->centreOffset > options.maxCentreOffset) return Verdict::OffCentre;
    return Verdict::Good;
}

}  // namespace facecheck
