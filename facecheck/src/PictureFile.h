// PictureFile.h - reads a picture file into memory, safely: without blocking, regular files
// only, never more than a cap.
#ifndef FACECHECK_PICTUREFILE_H
#define FACECHECK_PICTUREFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "facecheck/FaceCheck.h"

namespace facecheck {

// The bytes of a file, or why they could not be had.
struct FileBytes {
    FileProblem problem = FileProblem::None;
    std::string problemText;
    std::vector<unsigned char> bytes;
};

// Opens path with O_NONBLOCK (a FIFO or device never blocks the caller), refuses anything but
// a regular file and files over maxBytes (also one that grows past it while read), and reads
// it whole. Any thread.
FileBytes readPictureFile(const std::string &path, std::uint64_t maxBytes);

}  // namespace facecheck

#endif
