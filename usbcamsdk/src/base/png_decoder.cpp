// png_decoder.cpp - PNG through libpng's simplified reading interface.
#include "base/png_decoder.h"

#include <png.h>

#include <cstdint>

#include "base/jpeg_codec.h"

namespace usbcam {

namespace {

// Frees what libpng holds for an image, however reading ended.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage &) = delete;
    PngImage &operator=(const PngImage &) = delete;
};

}  // namespace

std::optional<Frame> decodePng(const std::string &bytes, std::string &error) {
    PngImage png;
    if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0) {
        error = std::string("not a readable PNG picture: ") + png.image.message;
        return std::nullopt;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(png.image.width) * png.image.height;
    if (png.image.width == 0 || png.image.height == 0 || pixels > kMaxPicturePixels) {
        error = "the picture is larger than " + std::to_string(kMaxPicturePixels) + " pixels";
        return std::nullopt;
    }
    png.image.format = PNG_FORMAT_RGB;
    Frame frame(png.image.width, png.image.height);
    const png_color black{0, 0, 0};
    if (png_image_finish_read(&png.image, &black, frame.rgb.data(),
                              static_cast<png_int_32>(png.image.width * 3), nullptr) == 0) {
        error = std::string("not a readable PNG picture: ") + png.image.message;
        return std::nullopt;
    }
    return frame;
}

}  // namespace usbcam
