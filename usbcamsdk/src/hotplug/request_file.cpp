// request_file.cpp - reading a claimed hot-plug request file, POSIX form (the Windows form is
// in platform/windows/request_file.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_flags.h"
#include "fc/common/file_descriptor.h"
#include "hotplug/hotplug_request.h"

namespace usbcam {

RequestFile readRequestFile(const std::string &path, std::string &text) {
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | kOpenNoFollow | kOpenNonBlocking | kOpenCloseOnExec));
    if (fd.get() < 0) return RequestFile::Unreadable;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return RequestFile::Unreadable;
    if (!ownedByThisUser(status.st_uid)) return RequestFile::Foreign;
    if (status.st_size > static_cast<off_t>(kMaxRequestBytes)) return RequestFile::Unreadable;
    std::string content(kMaxRequestBytes + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), &content[filled], content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return RequestFile::Unreadable;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled > kMaxRequestBytes) return RequestFile::Unreadable;
    }
    content.resize(filled);
    text = std::move(content);
    return RequestFile::Read;
}

}  // namespace usbcam
