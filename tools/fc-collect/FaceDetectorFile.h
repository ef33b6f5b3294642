// FaceDetectorFile.h - the face detector's file (the face landmark model): which one, and why it
// cannot be used, in words that name the file and the package it comes with.
#ifndef FC_COLLECT_FACEDETECTORFILE_H
#define FC_COLLECT_FACEDETECTORFILE_H

#include <string>

namespace fccollect {

// The model file of this install: libdlib-data's, as found at build time; on Windows the one
// beside fc-collect.exe and the plug-in.
std::string defaultFaceDetectorPath();

// The model file: $FC_FACE_CASCADE when set and not empty, else defaultPath.
std::string faceDetectorPath(const std::string &defaultPath);

// Why the file at path cannot be the model ("missing", "not a regular file", "empty"), or ""
// when it may be: opened without blocking, nothing read. Any thread.
std::string faceDetectorFileProblem(const std::string &path);

// The one line of the failure: "cannot load the face detector file PATH: CAUSE; it comes
// with the Debian package libdlib-data" (on Windows: "it comes with the face check, beside
// fc-collect.exe"; for a file named by FC_FACE_CASCADE, that the variable names it). Pure apart
// from reading the environment.
std::string faceDetectorFailure(const std::string &path, const std::string &cause);

}  // namespace fccollect

#endif
