// devices_file.cpp - reading the devices file named by USBCAMSIM_DEVICES.
#include "config/devices_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/camera_spec_json.h"

namespace usbcam {

bool readWholeFile(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = buffer.str();
    return true;
}

std::string directoryOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

DevicesFileResult readDevicesFile(const std::string &path) {
    DevicesFileResult result;
    std::string text;
    errno = 0;
    if (!readWholeFile(path, text)) {
        const int error = errno;
        result.error = "usbcamsdk: " + path + ": cannot read the devices file: " +
                       (error != 0 ? std::strerror(error) : "read error");
        return result;
    }
    ParsedCameras parsed = parseDevicesText(text, directoryOf(path));
    if (parsed.error) {
        result.error = "usbcamsdk: " + parsed.error->describe(path);
        return result;
    }
    result.cameras = std::move(parsed.cameras);
    return result;
}

DevicesFileResult startingCameras() {
    const char *path = std::getenv(kDevicesFileVariable);
    if (path == nullptr || *path == '\0') return DevicesFileResult{{usbsim::defaultCamera()}, {}};
    return readDevicesFile(path);
}

}  // namespace usbcam
