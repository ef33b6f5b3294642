// png_decoder.cpp (Windows build) - no libpng here: PNG pictures are refused before they are
// read (base/picture_format.h), and one that gets here is not decoded.
#include "base/png_decoder.h"

namespace usbcam {

Result<Frame> decodePng(const std::string &) {
    return Status::failure(USB_ERROR_INVALID_PARAMETER,
                           "PNG pictures are not read on Windows; use a JPEG, BMP or PPM");
}

}  // namespace usbcam
