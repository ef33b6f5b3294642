// FaceDetectorFile.h - the face detector's cascade file: which one, and why it cannot be used,
// in words that name the file and the package it comes with.
#ifndef FC_COLLECT_FACEDETECTORFILE_H
#define FC_COLLECT_FACEDETECTORFILE_H

#include <string>

namespace fccollect {

// The cascade file: $FC_FACE_CASCADE when set and not empty, else defaultPath.
std::string faceDetectorPath(const std::string &defaultPath);

// Why the file at path is no cascade that can be loaded ("missing", "not a regular file",
// "not an OpenCV cascade file"), or "" when it looks like one: the start of the file is read
// without blocking. Any thread.
std::string faceDetectorFileProblem(const std::string &path);

// The one line of the failure: "cannot load the face detector file PATH: CAUSE; it comes
// with the Debian package opencv-data" (or, for a file named by FC_FACE_CASCADE, that the
// variable names it). Pure apart from reading the environment.
std::string faceDetectorFailure(const std::string &path, const std::string &cause);

}  // namespace fccollect

#endif
