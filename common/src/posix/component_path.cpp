#include "fc/common/component_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace services {
namespace {

bool isAbsolute(const char *path) { return path != nullptr && path[0] == '/'; }

std::string withTrailingSlash(std::string path) {
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

// Makes path and its missing parents; failures show later, when the directory is used.
void makeDirectories(const std::string &path) {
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

std::string resolved(const std::string &path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The user's home directories: $HOME and the one of the password database.
std::vector<std::string> homeDirectories() {
    std::vector<std::string> homes;
    const char *home = std::getenv("HOME");
    if (isAbsolute(home)) {
        homes.push_back(resolved(home));
    }
    std::vector<char> buffer(16384);
    passwd entry;
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && isAbsolute(found->pw_dir)) {
        homes.push_back(resolved(found->pw_dir));
    }
    return homes;
}

// The home directory, or one above it (every directory above holds it).
bool holdsAHome(const std::string &directory) {
    for (const std::string &home : homeDirectories()) {
        if (!home.empty() && (home == directory || home.rfind(directory + "/", 0) == 0)) {
            return true;
        }
    }
    return false;
}

// Why the existing directory at path must not be the data directory, or "" when it may.
std::string refusalOf(const std::string &path) {
    const std::string real = resolved(path);
    if (real.empty()) {
        return std::string();  // missing: whatever is written there then fails on its own
    }
    if (real == "/") {
        return kRefusalRoot;
    }
    if (holdsAHome(real)) {
        return kRefusalHome;
    }
    const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOTDIR ? kRefusalNotADirectory : std::string();
    }
    struct stat status;
    std::string refusal;
    if (::fstat(fd, &status) != 0) {
        refusal = kRefusalUnexamined;
    } else if (status.st_uid != ::geteuid()) {
        refusal = kRefusalOtherUser;
    } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refusal = kRefusalOthersCanWrite;
    }
    // Its mode is the user's choice: only what the component makes is made private (0700).
    ::close(fd);
    return refusal;
}

}  // namespace

DataDirectory checkedComponentDataDirectory() {
    DataDirectory directory;
    directory.chosen = chooseDirectory();
    if (directory.chosen.empty()) {
        directory.refusal = kRefusalNotAbsolute;
        return directory;
    }
    makeDirectories(directory.chosen);
    directory.refusal = refusalOf(directory.chosen);
    if (directory.refusal.empty()) {
        directory.path = directory.chosen;
    }
    return directory;
}

std::string componentDataDirectory() { return checkedComponentDataDirectory().path; }

const char *homeVariable() { return "HOME"; }

}  // namespace services
