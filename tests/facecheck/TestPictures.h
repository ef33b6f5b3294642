// TestPictures.h - the face check's test pictures: photographs from Debian packages
// (python3-skimage, opencv-doc) and variants of them made here with OpenCV.
#ifndef FC_TESTS_FACECHECK_TESTPICTURES_H
#define FC_TESTS_FACECHECK_TESTPICTURES_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace fctest {

// One frontal face, off the centre towards the top (python3-skimage).
inline const char kAstronautPng[] = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
// One large frontal face near the centre (opencv-doc).
inline const char kPortraitJpg[] = "/usr/share/doc/opencv-doc/opencv4/html/227943776_1.jpg";
// Four people, one face in each quarter (opencv-doc).
inline const char kFourFacesJpg[] = "/usr/share/doc/opencv-doc/opencv4/html/facereg.jpg";
// No face (opencv-doc).
inline const char kBaboonJpg[] = "/usr/share/doc/opencv-doc/examples/data/baboon.jpg";
inline const char kFruitsJpg[] = "/usr/share/doc/opencv-doc/examples/data/fruits.jpg";

// The package pictures that are not installed, comma-separated; empty when all are there.
std::string missingPackagePictures();

// How a test picture is made from a package picture.
enum class Derivation {
    Copy,           // the same picture, as JPEG
    Blurred,        // Gaussian blur, sigma 3
    MotionBlurred,  // smeared along the rows over 15 pixels
    Darkened,       // grey levels x 0.25
    Brightened,     // grey levels x 0.5 + 150
    Small,          // scaled to 0.55 in the middle of a grey picture of the same size
    ShiftedUp,      // moved up by 60 pixels (the rows below filled grey)
    Twice,          // two copies side by side
};

// A test picture and what the check must say about it.
struct TestPicture {
    std::string file;    // file name in the directory
    const char *source;  // package picture
    Derivation derivation;
    std::string verdict;  // expected verdict text
    size_t faces;         // expected number of faces
};

// The whole set: one face, several faces, no face, and the variants refused for each reason.
const std::vector<TestPicture> &testPictures();

// Makes the picture from source as JPEG at target. False when the source cannot be read.
bool writeDerived(const std::string &source, Derivation derivation,
                  const std::filesystem::path &target);

}  // namespace fctest

#endif
