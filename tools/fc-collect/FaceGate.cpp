// FaceGate.cpp - assessment and refusal of captured pictures.
#include "FaceGate.h"

#include <cerrno>
#include <cstring>

#include "FaceText.h"
#include "HostSystem.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// "NAME.rejected.jpg" beside "NAME.jpg", or "NAME.rejected-N.jpg" when that exists; the
// picture is linked there and then unlinked, so that no existing file is replaced.
std::filesystem::path keepRefused(const std::filesystem::path &saved) {
    // For /p/a.jpg the stem is /p/a.rejected, and the names tried are /p/a.rejected.jpg,
    // /p/a.rejected-2.jpg, /p/a.rejected-3.jpg and so on. The extension is taken from the saved
    // file.
    const std::string stem = (saved.parent_path() / saved.stem()).string() + ".rejected";
    for (int attempt = 1;; ++attempt) {
        const std::filesystem::path target =
            stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + saved.extension().string();
        // addName itself reports a taken name, so there is no separate test for existence and no
        // gap in which another program could create the target. EEXIST moves on to the next
        // number; any other error ends the loop with a throw.
        const int linkError = addName(saved, target);
        if (linkError == 0) {
            // When this removal fails the picture keeps both names, so nothing is lost, but the
            // old name still looks like an accepted picture.
            if (const int error = removeName(saved); error != 0) {
                throw ToolError("cannot rename " + saved.string() + ": " + std::strerror(error));
            }
            return target;
        }
        if (linkError != EEXIST) {
            throw ToolError("cannot keep " + saved.string() + " as " + target.string() + ": " +
                            std::strerror(linkError));
        }
    }
}

}  // namespace

struct FaceGate::Impl {
    std::unique_ptr<FaceCheckPlugin> checker;
    bool keepRejected = false;
};

std::unique_ptr<FaceGate> FaceGate::open(bool keepRejected) {
    auto impl = std::make_unique<Impl>();
    impl->checker = openFaceChecker();
    impl->keepRejected = keepRejected;
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<FaceGate>(new FaceGate(std::move(impl)));
}

FaceGate::FaceGate(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
FaceGate::~FaceGate() = default;

FaceGate::Decision FaceGate::admit(const std::filesystem::path &saved) {
    const facecheck::Assessment assessment = impl_->checker->assessFile(saved.string());
    Decision decision;
    decision.good = assessment.good();
    // The verdict is worded only when the file could be assessed; otherwise the reason is the
    // problem with the file itself.
    decision.reason = assessment.problem == facecheck::FileProblem::None
                          ? facecheck::verdictText(assessment.verdict)
                          : assessment.problemText;
    decision.scores = facesText(assessment);
    if (decision.good) return decision;
    // A good picture has returned above and keeps its name. From here the saved path no longer
    // exists on success: keptAs holds the new name, or stays empty when the picture was deleted.
    if (impl_->keepRejected) {
        decision.keptAs = keepRefused(saved);
    } else if (const int error = removeName(saved); error != 0) {
        throw ToolError("cannot delete the refused picture " + saved.string() + ": " +
                        std::strerror(error));
    }
    return decision;
}

std::string FaceGate::hint(const std::string &path) {
    return hintFor(impl_->checker->assessFile(path));
}

}  // namespace fccollect
