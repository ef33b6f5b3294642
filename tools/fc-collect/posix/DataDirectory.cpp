// DataDirectory.cpp - naming and probing the library's data directory.
#include "DataDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fc/common/component_path.h"

namespace fccollect {

std::string dataDirectory() { return services::componentDataDirectory(); }

std::string whyNotWritable(const std::string &directory) {
    if (directory.empty()) return "no data directory: set FC_DATA_DIR or HOME to an absolute path";
    std::string pattern = directory + ".fc-collect-probe-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(name.data());
    return "";
}

std::string logPlaces(bool consoleLog) {
    const services::DataDirectory checked = services::checkedComponentDataDirectory();
    if (checked.chosen.empty()) return "logs: none, there is no data directory";
    const std::string directory = checked.path;
    if (directory.empty() || !whyNotWritable(directory).empty()) {
        return "logs: none, the data directory " + checked.chosen + " cannot hold them";
    }
    std::string library;
    const char *configuration = std::getenv("LOG4CXX_CONFIGURATION");
    if (configuration != nullptr && *configuration != '\0') {
        library = std::string("as configured in ") + configuration;
    } else if (consoleLog) {
        library = "stderr (--log-level)";
    } else {
        library = directory.empty() ? "none" : directory + "FaceCollection.log";
    }
    const std::string sdk = directory.empty() ? "none" : directory + "USBCameraSDKLog/";
    return "logs: library " + library + ", camera SDK " + sdk;
}

}  // namespace fccollect
