// picture_file.cpp - the one writer of snapshot files.
#include "base/picture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

bool writeAll(int fd, const unsigned char *data, std::size_t size) {
    // A write may take only part of the data, so the loop advances by what was taken. A signal's
    // interruption is retried, and a result of 0 counts as failure so the loop cannot spin. Size 0
    // succeeds without writing.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

unsigned int writePictureFile(const std::string &path, const unsigned char *data,
                              std::size_t size) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return USB_ERROR_FILE_WRITE;
    // The result of close counts too, because some file systems report a delayed write error only
    // there.
    if (!writeAll(fd.get(), data, size) || !fd.close()) {
        ::unlink(path.c_str());
        return USB_ERROR_FILE_WRITE;
    }
    return USB_ERROR_SUCCESS;
}

}  // namespace usbcam
