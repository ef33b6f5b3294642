// FaceDetectorFile.cpp (Windows) - the face landmark model file beside fc-collect.exe, checked
// before the face check reads it, so that a missing or wrong file is named in one line.
#include "../FaceDetectorFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fccollect {

std::string defaultFaceDetectorPath() {
    // The program's path in the active code page, the form of fc-collect's other paths.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return FC_FACE_LANDMARKS_NAME;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           FC_FACE_LANDMARKS_NAME;
}

std::string faceDetectorPath(const std::string &defaultPath) {
    const char *configured = std::getenv("FC_FACE_CASCADE");
    return configured != nullptr && *configured != '\0' ? configured : defaultPath;
}

std::string faceDetectorFileProblem(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? "missing" : std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
    if (fd < 0) return std::strerror(errno);
    std::string problem;
    if (::fstat(fd, &status) != 0) {
        problem = std::strerror(errno);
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
            ? "FC_FACE_CASCADE names it; unset it for the one beside fc-collect.exe"
            : "it comes with the face check, beside fc-collect.exe";
    return "cannot load the face detector file " + path + ": " + cause + "; " + source;
}

}  // namespace fccollect
