// picture_file.cpp (Windows build) - the one writer of snapshot files: binary, through a
// temporary file moved over the target with MoveFileExW.
#include "base/picture_file.h"

#include "platform/windows/wide_path.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

unsigned int writePictureFile(const std::string &path, const unsigned char *data,
                              std::size_t size) {
    return writeFileReplacing(path, data, size) == 0 ? USB_ERROR_SUCCESS : USB_ERROR_FILE_WRITE;
}

}  // namespace usbcam
