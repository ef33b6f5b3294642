// HostSystem.cpp (POSIX) - the host's name, the signals' short names, the environment.
#include "HostSystem.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace fccollect {

// Thin wrappers over libc that report failure through the return value instead of throwing: an
// empty host name, "UNKNOWN" for a signal without an abbreviation, or an errno value where 0 means
// success.
std::string hostName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "";
    return host;
}

const char *signalName(int signal) {
    const char *name = sigabbrev_np(signal);
    return name != nullptr ? name : "UNKNOWN";
}

void setEnvironment(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

// Makes a hard link, so an existing `to` yields EEXIST and is never replaced.
int addName(const std::filesystem::path &from, const std::filesystem::path &to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeName(const std::filesystem::path &path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace fccollect
