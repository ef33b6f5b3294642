// picture_file.h - writes a finished picture (the bytes of a JPEG) to its final path.
#ifndef USBCAMSDK_PICTURE_FILE_H
#define USBCAMSDK_PICTURE_FILE_H

#include <cstddef>
#include <string>

namespace usbcam {

// Writes size bytes at data to path, replacing the file (or a link) there: through a new
// temporary file in the same directory (mode 0600, never through a link) that is renamed onto
// path. Returns USB_ERROR_SUCCESS or USB_ERROR_FILE_WRITE; the temporary file is removed on
// failure, and path then keeps what it held. Every snapshot of every camera
// source is written through here. Any thread.
unsigned int writePictureFile(const std::string &path, const unsigned char *data, std::size_t size);

}  // namespace usbcam

#endif  // USBCAMSDK_PICTURE_FILE_H
