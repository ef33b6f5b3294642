// PictureHeader.h - the format and pixel dimensions of a picture, read from its header alone,
// so that a huge picture is refused before it is decoded.
#ifndef FACECHECK_PICTUREHEADER_H
#define FACECHECK_PICTUREHEADER_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace facecheck {

// What a picture's header says.
struct PictureHeader {
    const char *format = "";  // "JPEG", "PNG", "BMP" or "PNM"
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Reads the header of a JPEG (the first frame marker), PNG (IHDR), BMP or PNM (P1..P6)
// picture. None for any other format or a header that is cut short or names no size. Pure.
std::optional<PictureHeader> readPictureHeader(const unsigned char *data, size_t size);

}  // namespace facecheck

#endif
