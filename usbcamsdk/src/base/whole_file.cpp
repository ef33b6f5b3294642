// whole_file.cpp - reading a whole input file within a size cap.
#include "base/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/file_flags.h"
#include "fc/common/file_descriptor.h"

namespace usbcam {
namespace {

Status systemFailure(int error) {
    return Status::failure(USB_ERROR_INTERNAL, error != 0 ? std::strerror(error) : "read error");
}

}  // namespace

Result<std::string> readWholeFile(const std::string &path, std::size_t maxBytes) {
    // Non-blocking, so that a FIFO or a device in the file's place cannot stall the reader.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | kOpenNonBlocking | kOpenCloseOnExec));
    if (fd.get() < 0) return systemFailure(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return systemFailure(errno);
    if (!S_ISREG(status.st_mode)) return systemFailure(EINVAL);
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) return systemFailure(EFBIG);
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            // The file may have grown since fstat: read on, within the cap.
            if (content.size() >= maxBytes) {
                char probe;
                const ssize_t more = ::read(fd.get(), &probe, 1);
                if (more > 0) return systemFailure(EFBIG);
                if (more < 0 && errno == EINTR) continue;
                if (more < 0) return systemFailure(errno);
                break;
            }
            content.resize(std::min(maxBytes, content.size() + 4096));
        }
        const ssize_t got = ::read(fd.get(), &content[filled], content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

}  // namespace usbcam
