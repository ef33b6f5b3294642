// PictureDecoder.cpp - the decoder for the format a picture's header names.
#include "PictureDecoder.h"

#include <cstring>

namespace facecheck {

// Picks a decoder by exact, case-sensitive comparison of the header's format name, and passes that
// decoder's result straight back.
GreyImage decodeGrey(const std::vector<unsigned char> &bytes, const PictureHeader &header,
                     std::uint64_t maxPixels) {
    const char *format = header.format;
    // strcmp needs a null-terminated name here, never a null pointer.
    if (std::strcmp(format, "JPEG") == 0) return decodeJpegGrey(bytes, maxPixels);
    if (std::strcmp(format, "PNG") == 0) return decodePngGrey(bytes, maxPixels);
    if (std::strcmp(format, "BMP") == 0) return decodeBmpGrey(bytes, maxPixels);
    if (std::strcmp(format, "PNM") == 0) return decodePnmGrey(bytes, maxPixels);
    // An unmatched name, even "jpeg" in lower case, gives an empty picture, not an exception.
    return {};
}

}  // namespace facecheck
