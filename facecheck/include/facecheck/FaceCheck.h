// FaceCheck.h - tells whether a picture file is good for enrolling a person: one face, large,
// upright, frontal, sharp, well lit and near the centre.
//
// A FaceChecker loads the frontal-face detector and the face landmark model once and then assesses
// picture files one at a time. Nothing in this interface throws: file problems and detector
// failures come back as values. OpenCV and dlib stay behind this header.
//
// The same check is built as a plug-in that a program loads at run time, so that OpenCV and dlib
// are mapped only while pictures are checked: its one export, facecheck_plugin_v1, is declared
// in C at the end of this header.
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
    // Tested after FaceTooSmall and before Blurred, in this order:
    EyesNotFound,
    HeadTilted,
    TurnedAway,
};

// "good", "no face", "several faces", "face too small", "blurred", "too dark", "too bright",
// "off centre", "eyes not found", "head tilted", "turned away".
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
    // The weakest over the strongest of the fine detail along four directions (0, 45, 90 and
    // 135 degrees: the variance of the second difference along each, on the same standard face
    // as sharpness); 0..1. A sharp face scores about 0.5 or more; a face smeared by motion
    // loses the detail along the motion and scores some hundredths to about 0.3.
    double directionalSharpness = 0;
    // Both eye centres placed by the landmark model lie inside the picture.
    bool eyesFound = false;
    // Distance between the two eye centres, in pixels of the picture.
    double eyeDistance = 0;
    // Angle of the line from the left to the right eye centre against the horizontal, in
    // degrees, -180..180 (positive: the right eye lower, as the picture is shown). A frame
    // turned by 90 degrees gives about +-90, one upside down about 180.
    double roll = 0;
    // How far the eyes' midpoint lies from the middle of the face outline at the eyes' height,
    // along the eye line, as a fraction of the face's width there: 0 for a frontal face, some
    // hundredths for a face turned a little, towards 0.5 for a profile.
    double asymmetry = 0;
};

// Limits and thresholds of a checker. The defaults suit webcam pictures of one person.
struct Options {
    // Verdict thresholds (see Scores for the units).
    double minFaceSize = 0.15;      // smaller: "face too small"
    double minSharpness = 60.0;     // lower: "blurred"
    double minBrightness = 60.0;    // lower: "too dark"
    double maxBrightness = 200.0;   // higher: "too bright"
    double maxCentreOffset = 0.65;  // higher: "off centre"
    // Smaller eye distance, in pixels: "face too small". Enrolment standards ask for 90 and
    // prefer 120; 0 leaves it to minFaceSize, as webcam pictures of 640x480 rarely reach 90.
    double minEyeDistance = 0.0;
    double maxRoll = 12.0;                  // degrees, |roll| beyond: "head tilted"
    double maxAsymmetry = 0.13;             // higher: "turned away"
    double minDirectionalSharpness = 0.30;  // lower: "blurred" (motion)

    // File limits, applied before anything is decoded.
    std::uint64_t maxFileBytes = 64ull * 1024 * 1024;  // 64 MiB
    std::uint64_t maxPixels = 40'000'000;              // width x height from the file's header

    // Detector: the face landmark model file (dlib's 68-point shape predictor); the HOG face
    // detector itself is built in. An empty path means defaultCascadePath().
    std::string cascadePath;
    // The detector works on the picture scaled, down or up, so that its shorter side is this
    // many pixels; it finds faces from 80 pixels there (at 720: faces from 0.11 of the shorter
    // side). Boxes are given in the picture's own pixels.
    int detectionSide = 720;
    // The smallest face kept, as a fraction of the shorter side.
    double minDetectedFace = 0.05;
    // The HOG detector's score from which a window is a face (its own threshold is 0; clear
    // faces score 0.9 to 2.7, the windows it takes for faces on busy pictures under 0.2).
    double minDetectionScore = 0.3;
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

// The face landmark model that this build found (libdlib-data's share directory); on Windows
// the file of that name beside the module that holds the face check.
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

#define FACECHECK_PLUGIN_ABI 2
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
    double directional_sharpness;
    int eyes_found;  // 1: both eye centres inside the picture
    double eye_distance, roll, asymmetry;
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
