// picture_file.cpp (Windows build) - the one writer of snapshot files: binary, through a
// temporary file moved over the target with MoveFileExW.
#include "platform/picture_file.h"

#include "platform/windows/wide_path.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

Status writePictureFile(const std::string &path, const unsigned char *data, std::size_t size) {
    const DWORD error = writeFileReplacing(path, data, size);
    if (error != 0)
        return Status::failure(USB_ERROR_FILE_WRITE,
                               "cannot write " + path + ": Windows error " + std::to_string(error));
    return Status::success();
}

}  // namespace usbcam
