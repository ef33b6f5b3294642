// FaceGate.h - the face check in `fc-collect capture --face`: which pictures count, what
// happens to the others, and the hint line of the live preview.
#ifndef FC_COLLECT_FACEGATE_H
#define FC_COLLECT_FACEGATE_H

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace fccollect {

// Exit status of `check` and `capture --face` in a build without the face check.
constexpr int kExitNoFaceCheck = 2;

// Says on stderr that this build has no face check and returns kExitNoFaceCheck.
inline int reportNoFaceCheck() {
    std::cerr << "fc-collect: this build has no face check (it was built without dlib)\n";
    return kExitNoFaceCheck;
}

// The face check is not there: its plug-in is not installed or does not load. main() prints
// "fc-collect: " and what(), and exits with kExitNoFaceCheck.
class FaceCheckUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Holds the loaded face detector for one capture. Made, used and destroyed on the main thread.
class FaceGate {
  public:
    // What became of one picture.
    struct Decision {
        bool good = false;
        std::string reason;  // the verdict, e.g. "good", "no face", "blurred"
        std::string scores;  // "face 176,66 95x95, size 0.19, sharpness 248.1, ..."; may be empty
        std::filesystem::path keptAs;  // a refused picture kept with --keep-rejected
    };

    // The gate, or none when this build has no face check. Throws FaceCheckUnavailable when the
    // face check's plug-in is not installed, ToolError when the detector cannot be loaded
    // ($FC_FACE_CASCADE names another cascade file).
    static std::unique_ptr<FaceGate> open(bool keepRejected);
    ~FaceGate();

    FaceGate(const FaceGate &) = delete;
    FaceGate &operator=(const FaceGate &) = delete;

    // Assesses a saved picture. A picture that is not good is deleted, or with keepRejected
    // renamed to "NAME.rejected.jpg" (never over an existing file). Throws ToolError when a
    // refused picture cannot be deleted or renamed.
    Decision admit(const std::filesystem::path &saved);

    // What the person in front of the camera should do, for the picture at path (left as it
    // is): "good", "no face", "several faces seen", "move closer", "hold still", "more light",
    // "less light", "move to the centre", or "no picture: ..." when it cannot be read.
    std::string hint(const std::string &path);

  private:
    struct Impl;
    explicit FaceGate(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fccollect

#endif
