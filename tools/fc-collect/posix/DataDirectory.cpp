// DataDirectory.cpp (POSIX) - probing the data directory with a temporary file.
#include "DataDirectory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fccollect {

std::string failedWriteProbe(const std::string &directory) {
    std::string pattern = directory + ".fc-collect-probe-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return "";
}

}  // namespace fccollect
