// PictureDecoder.h - decodes a picture file's bytes to 8-bit grey: JPEG with TurboJPEG, PNG with
// libpng, BMP and PNM here, so that the face check needs none of OpenCV's image codecs.
#ifndef FACECHECK_PICTUREDECODER_H
#define FACECHECK_PICTUREDECODER_H

#include <cstdint>
#include <vector>

#include "GreyImage.h"
#include "PictureHeader.h"

namespace facecheck {

// The picture as one grey channel (colour weighted 0.299 R + 0.587 G + 0.114 B), or an empty
// picture when the bytes do not decode as the format the header names, or decode to more than
// maxPixels. Throws std::bad_alloc only. Any thread.
GreyImage decodeGrey(const std::vector<unsigned char> &bytes, const PictureHeader &header,
                     std::uint64_t maxPixels);

// The decoders behind decodeGrey, one per format; same contract.
GreyImage decodeJpegGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels);
GreyImage decodePngGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels);
GreyImage decodeBmpGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels);
GreyImage decodePnmGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels);

// The grey level of a colour pixel, in the fixed-point weights above. Pure.
inline unsigned char greyOf(unsigned red, unsigned green, unsigned blue) {
    return static_cast<unsigned char>((red * 4899 + green * 9617 + blue * 1868 + 8192) >> 14);
}

// Whether a width x height picture is within maxPixels (and both sides are positive). Pure.
inline bool withinPixels(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels &&
           width * height <= maxPixels && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF;
}

}  // namespace facecheck

#endif
