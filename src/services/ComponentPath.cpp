/*
 * Picks the data directory from the environment and creates it before returning its path. A
 * non-empty choice goes through makeDirectories, which ignores the results of mkdir, so a returned
 * path does not prove that the directory exists.
 */
#include "services/ComponentPath.h"

#include <sys/stat.h>

#include <cstdlib>

namespace services {
namespace {

bool isAbsolute(const char *path) { return path != nullptr && path[0] == '/'; }

// path must not be empty, since back() needs a character; the callers pass only absolute paths.
std::string withTrailingSlash(std::string path) {
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

// Makes path and its missing parents; failures show later, when the directory is used.
void makeDirectories(const std::string &path) {
    // Starting at 1 skips the root slash, and the trailing slash gets the last directory made:
    // /a/b/ makes /a, then /a/b.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

std::string chooseDirectory() {
    const char *configured = std::getenv("FC_DATA_DIR");
    if (configured != nullptr && *configured != '\0') {
        return isAbsolute(configured) ? withTrailingSlash(configured) : std::string();
    }
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (isAbsolute(dataHome)) {
        return withTrailingSlash(dataHome) + "FaceCollection/";
    }
    const char *home = std::getenv("HOME");
    if (isAbsolute(home)) {
        return withTrailingSlash(home) + ".local/share/FaceCollection/";
    }
    return std::string();
}

}  // namespace

std::string componentDataDirectory() {
    std::string directory = chooseDirectory();
    if (!directory.empty()) {
        makeDirectories(directory);
    }
    return directory;
}

}  // namespace services
