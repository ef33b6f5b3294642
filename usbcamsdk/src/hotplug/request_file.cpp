// request_file.cpp - reading a claimed hot-plug request file, on every system.
#include "hotplug/hotplug_request.h"
#include "platform/files.h"

namespace usbcam {

Result<std::string> readRequestFile(const std::string &path) {
    SmallFileRead how;
    how.limit = kMaxRequestBytes;
    how.ownOnly = true;
    return readSmallFile(path, how);
}

}  // namespace usbcam
