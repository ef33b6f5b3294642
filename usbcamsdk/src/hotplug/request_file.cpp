// request_file.cpp - reading a claimed hot-plug request file, on every system.
#include "hotplug/hotplug_request.h"
#include "platform/files.h"

namespace usbcam {

RequestFile readRequestFile(const std::string &path, std::string &text) {
    SmallFileRead how;
    how.limit = kMaxRequestBytes;
    how.ownOnly = true;
    Result<std::string> read = readSmallFile(path, how);
    if (!read.ok())
        return read.code() == kForeignFileCode ? RequestFile::Foreign : RequestFile::Unreadable;
    text = std::move(read).value();
    return RequestFile::Read;
}

}  // namespace usbcam
