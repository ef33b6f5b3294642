// JpegFile.h - decodes a JPEG file in full, to tell whether it is a valid picture.
#ifndef FC_TESTS_TOOLS_JPEGFILE_H
#define FC_TESTS_TOOLS_JPEGFILE_H

#include <filesystem>
#include <optional>
#include <string>

namespace fctest {

// Dimensions of a decoded picture.
struct JpegSize {
    int width = 0;
    int height = 0;
};

// Decodes the whole file (header and every scan) with libjpeg-turbo. Returns its size, or none
// with the decoder's message in error when the file is not a complete, valid JPEG (also a
// missing end-of-image marker). Any thread.
std::optional<JpegSize> decodeJpegFile(const std::filesystem::path &path, std::string &error);

}  // namespace fctest

#endif
