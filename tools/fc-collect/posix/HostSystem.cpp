// HostSystem.cpp (POSIX) - the host's name, the signals' short names, the environment.
#include "HostSystem.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace fccollect {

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

}  // namespace fccollect
