// FaceChecker.cpp - one file through reading, header limits, decoding, detection, measures and
// verdict.
#include "FaceDetector.h"
#include "FaceMeasures.h"
#include "PictureDecoder.h"
#include "PictureFile.h"
#include "PictureHeader.h"
#include "facecheck/FaceCheck.h"

namespace facecheck {

// Keeping the detector in here spares users of the public header its type.
struct FaceChecker::Impl {
    Options options;
    FaceDetector detector;
};

namespace {

// Sets only the problem; the sides stay 0, the faces and scores empty, and good() returns false
// whatever the verdict.
Assessment problem(FileProblem kind, std::string text) {
    Assessment assessment;
    assessment.problem = kind;
    assessment.problemText = std::move(text);
    return assessment;
}

}  // namespace

// Keeps its own copy of the options, which every later assessFile call uses. When the model does
// not load, the detector has already put the reason in error.
std::unique_ptr<FaceChecker> FaceChecker::create(const Options &options,
                                                 std::string &error) noexcept {
    try {
        auto impl = std::make_unique<Impl>();
        impl->options = options;
        const std::string path =
            options.cascadePath.empty() ? defaultCascadePath() : options.cascadePath;
        if (!impl->detector.load(path, error)) return nullptr;
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<FaceChecker>(new FaceChecker(std::move(impl)));
    } catch (const std::exception &exception) {
        error = std::string("cannot set up the face check: ") + exception.what();
    }
    return nullptr;
}

FaceChecker::FaceChecker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
FaceChecker::~FaceChecker() = default;

const Options &FaceChecker::options() const noexcept { return impl_->options; }

// Runs the stages from cheap to costly and stops at the first problem: file size, format, pixel
// count, decoding, then detection and measures.
Assessment FaceChecker::assessFile(const std::string &path) noexcept {
    try {
        const Options &options = impl_->options;
        FileBytes file = readPictureFile(path, options.maxFileBytes);
        if (file.problem != FileProblem::None) {
            return problem(file.problem, std::move(file.problemText));
        }
        const auto header = readPictureHeader(file.bytes.data(), file.bytes.size());
        if (!header) return problem(FileProblem::NotAPicture, "not a picture (unknown format)");
        // Testing each side alone first bounds the product by the square of the limit, 1.6e15 with
        // the default 40,000,000.
        if (header->width > options.maxPixels || header->height > options.maxPixels ||
            header->width * header->height > options.maxPixels) {
            return problem(FileProblem::TooLarge, "too large: " + std::to_string(header->width) +
                                                      "x" + std::to_string(header->height) +
                                                      " pixels, more than " +
                                                      std::to_string(options.maxPixels));
        }
        const GreyImage grey = decodeGrey(file.bytes, *header, options.maxPixels);
        file.bytes = {};
        // The header was recognised but the pixels did not decode, so the text can name the
        // format.
        if (grey.empty()) {
            return problem(FileProblem::NotAPicture,
                           std::string("not a picture (a broken ") + header->format + " file)");
        }

        Assessment assessment;
        assessment.width = grey.width;
        assessment.height = grey.height;
        assessment.faces = impl_->detector.detect(grey, options);
        // With no face or several, the scores stay unset and verdictFor decides without them. The
        // landmarks are taken from the unscaled picture, in which the box is measured.
        if (assessment.faces.size() == 1) {
            const Box &face = assessment.faces.front();
            assessment.scores = measureFace(grey, face, impl_->detector.landmarks(grey, face));
        }
        assessment.verdict = verdictFor(assessment.faces, assessment.scores, options);
        return assessment;
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler has to come first for lack of
        // memory to be reported as a size problem.
        return problem(FileProblem::TooLarge, "too large: out of memory");
    } catch (const std::exception &exception) {
        // Exceptions from detection and measuring arrive here too, not only those from decoding.
        return problem(FileProblem::NotAPicture,
                       std::string("not a picture (") + exception.what() + ")");
    } catch (...) {
        return problem(FileProblem::NotAPicture, "not a picture (unknown failure)");
    }
}

}  // namespace facecheck
