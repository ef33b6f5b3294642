// FaceDetectorFile.cpp - checking the face landmark model file before the face check reads it,
// so that a missing or wrong file is named in one line of fc-collect's own.
#include "FaceDetectorFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fccollect {

std::string defaultFaceDetectorPath() { return FC_FACE_CASCADE_DEFAULT; }

std::string faceDetectorPath(const std::string &defaultPath) {
    const char *configured = std::getenv("FC_FACE_CASCADE");
    return configured != nullptr && *configured != '\0' ? configured : defaultPath;
}

std::string faceDetectorFileProblem(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "missing" : std::strerror(errno);
    std::string problem;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = "not a regular file";
    } else if (status.st_size == 0) {
        problem = "empty";
    }
    ::close(fd);
    return problem;
}

std::string faceDetectorFailure(const std::string &path, const std::string &cause) {
    const char *configured = std::getenv("FC_FACE_CASCADE");
    const std::string source =
        configured != nullptr && *configured != '\0'
            ? "FC_FACE_CASCADE names it; unset it for the one of the Debian package libdlib-data"
            : "it comes with the Debian package libdlib-data";
    return "cannot load the face detector file " + path + ": " + cause + "; " + source;
}

}  // namespace fccollect
