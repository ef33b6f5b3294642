// request_file.cpp (Windows build) - reading a claimed hot-plug request file: the entry itself
// (a reparse point is refused), a regular file of at most kMaxRequestBytes, read in binary. A
// Windows build has no owner check: the control directory lives in the user's own profile.
#include "hotplug/hotplug_request.h"
#include "hotplug/process_inbox.h"

namespace usbcam {

RequestFile readRequestFile(const std::string &path, std::string &text) {
    return readSmallFile(path, text, /*followLink=*/false, kMaxRequestBytes)
               ? RequestFile::Read
               : RequestFile::Unreadable;
}

}  // namespace usbcam
