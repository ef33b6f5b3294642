// JpegHeader.h - the picture size written in a JPEG file's frame header.
#ifndef FC_COLLECT_JPEGHEADER_H
#define FC_COLLECT_JPEGHEADER_H

#include <filesystem>
#include <optional>

namespace fccollect {

struct PictureSize {
    unsigned int width = 0;
    unsigned int height = 0;
};

// Reads the width and height from the first start-of-frame marker of the JPEG file at path.
// Reads at most the first 256 KiB, opened without following a link and without blocking.
// None when the file cannot be read or has no frame header there. Any thread.
std::optional<PictureSize> readJpegSize(const std::filesystem::path &path);

}  // namespace fccollect

#endif
