// picture_file.h - writes a finished picture (the bytes of a JPEG) to its final path.
#ifndef USBCAMSDK_PICTURE_FILE_H
#define USBCAMSDK_PICTURE_FILE_H

#include <cstddef>
#include <string>

#include "base/status.h"

namespace usbcam {

// Writes size bytes at data to path, replacing the file (or a link) there: through a new
// temporary file in the same directory (mode 0600, never through a link) that is renamed onto
// path. The failure is USB_ERROR_FILE_WRITE with the reason ("cannot write <path>: ..."); the
// temporary file is then removed, and path keeps what it held. Every snapshot of every camera
// source is written through here (POSIX: platform/posix/picture_file.cpp; Windows:
// platform/windows/picture_file.cpp). Any thread.
Status writePictureFile(const std::string &path, const unsigned char *data, std::size_t size);

}  // namespace usbcam

#endif  // USBCAMSDK_PICTURE_FILE_H
