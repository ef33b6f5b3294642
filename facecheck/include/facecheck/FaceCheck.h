// FaceCheck.h - tells whether a picture file is good for enrolling a person: one face, large,
// sharp, well lit and near the centre.
//
// A FaceChecker loads the frontal-face detector once and then assesses picture files one at a
// time. Nothing in this interface throws: file problems and detector failures come back as
// values. OpenCV stays behind this header.
//
// The same check is built as a plug-in that a program loads at run time, so that OpenCV is
// mapped only while pictures are checked: its one export, facecheck_plugin_v1, is declared in C
// at the end of this header.
#ifndef FACECHECK_FACECHECK_H
#define FACECHECK_FACECHECK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace facecheck {

// A face found in the picture, in pixels of the picture as stored.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the check says about a picture: good, or the first reason why not, tested in this order.
enum class Verdict {
    Good,
    NoFace,
    SeveralFaces,
    FaceTooSmall,
    Blurred,
    TooDark,
    TooBright,
    OffCentre,
};

// "good", "no face", "several faces", "face too small", "blurred", "too dark", "too bright",
// "off centre".
const char *verdictText(Verdict verdict) noexcept;

// Why a file could not be assessed at all.
enum class FileProblem {
    None,
    CannotRead,   // missing, no permission, not a regular file, read error
    NotAPicture,  // not JPEG, PNG, BMP or PNM, or it does not decode
    TooLarge,     // more bytes or pixels than the limits allow
};

// The measures of the one face in a picture.
struct Scores {
    // The face box's width as a fraction of the picture's shorter side.
    double faceSize = 0;
    // Variance of the Laplacian over the face, measured on the face scaled to 128x128 pixels
    // with its grey levels stretched to a standard deviation of 50, so that the value depends
    // neither on the face's size nor on the light. Sharp faces score some hundreds; a blurred
    // one some tens or less.
    double sharpness = 0;
    // Mean grey level (0..255) of the face box.
    double brightness = 0;
    // Standard deviation of the grey levels of the face box.
    double contrast = 0;
    // How far the face centre is from the picture centre: the larger of |dx| / (width / 2) and
    // |dy| / (height / 2); 0 in the centre, 1 at an edge.
    double centreOffset = 0;
};

// Limits and thresholds of a checker. The defaults suit webcam pictures of one person.
struct Options {
    // Verdict thresholds (see Scores for the units).
    double minFaceSize = 0.15;      // smaller: "face too small"
    double minSharpness = 60.0;     // lower: "blurred"
    double minBrightness = 60.0;    // lower: "too dark"
    double maxBrightness = 200.0;   // higher: "too bright"
    double maxCentreOffset = 0.65;  // higher: "off centre"

    // File limits, applied before anything is decoded.
    std::uint64_t maxFileBytes = 64ull * 1024 * 1024;  // 64 MiB
    std::uint64_t maxPixels = 40'000'000;              // width x height from the file's header

    // Detector. An empty path means defaultCascadePath().
    std::string cascadePath;
    // The detector works on the picture scaled down so that its shorter side is at most this
    // many pixels (never up); boxes are given in the picture's own pixels.
    int detectionSide = 640;
    // The smallest face searched, as a fraction of the shorter side (at least 24 pixels on the
    // scaled picture).
    double minDetectedFace = 0.05;
};

// The outcome for one file.
struct Assessment {
    FileProblem problem = FileProblem::None;
    std::string problemText;  // set with a problem, e.g. "not a picture (unknown format)"
    int width = 0;            // of the decoded picture
    int height = 0;
    std::vector<Box> faces;             // left to right
    std::optional<Scores> scores;       // when exactly one face was found
    Verdict verdict = Verdict::NoFace;  // meaningful only without a problem

    bool good() const { return problem == FileProblem::None && verdict == Verdict::Good; }
};

// The verdict for these faces and scores under these thresholds. Pure.
Verdict verdictFor(const std::vector<Box> &faces, const std::optional<Scores> &scores,
                   const Options &options) noexcept;

// The Haar frontal-face cascade that this build found (opencv-data's share directory).
std::string defaultCascadePath();

// Holds the loaded detector. Use it from one thread at a time; separate checkers may be used on
// separate threads.
class FaceChecker {
  public:
    // Loads the detector named by options. None, with the reason in error, when it cannot be
    // loaded.
    static std::unique_ptr<FaceChecker> create(const Options &options, std::string &error) noexcept;
    ~FaceChecker();

    FaceChecker(const FaceChecker &) = delete;
    FaceChecker &operator=(const FaceChecker &) = delete;

    // Reads, decodes and assesses one picture file.
    Assessment assessFile(const std::string &path) noexcept;

    const Options &options() const noexcept;

  private:
    struct Impl;
    explicit FaceChecker(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace facecheck

// The plug-in's C entry point. The numbers are those of facecheck::FileProblem and
// facecheck::Verdict; the thresholds and limits are the defaults of facecheck::Options.
extern "C" {

#define FACECHECK_PLUGIN_ABI 1
#define FACECHECK_PLUGIN_ENTRY "facecheck_plugin_v1"

struct facecheck_checker;

struct facecheck_box {
    int x, y, width, height;
};

// One file's assessment. The pointers point into the checker and stay valid until its next
// assess or destroy.
struct facecheck_assessment {
    int problem;               // facecheck::FileProblem
    const char *problem_text;  // "" without a problem
    int width, height;
    const struct facecheck_box *faces;  // left to right
    size_t face_count;
    int has_scores;  // 1: the scores below are set
    double face_size, sharpness, brightness, contrast, centre_offset;
    int verdict;  // facecheck::Verdict, meaningful only without a problem
};

struct facecheck_plugin {
    unsigned abi;  // FACECHECK_PLUGIN_ABI
    // A checker with this cascade file (NULL or "": the one the plug-in was built with); NULL
    // with the reason in error (cut to error_size bytes, terminated) when it cannot be loaded.
    struct facecheck_checker *(*create)(const char *cascade_path, char *error, size_t error_size);
    void (*destroy)(struct facecheck_checker *checker);
    // Reads, decodes and assesses one picture file. Never fails: problems are in *out.
    void (*assess)(struct facecheck_checker *checker, const char *path,
                   struct facecheck_assessment *out);
};

typedef const struct facecheck_plugin *(*facecheck_plugin_entry)(void);

// The plug-in's table of functions.
const struct facecheck_plugin *facecheck_plugin_v1(void);
}

#endif
