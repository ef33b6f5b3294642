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
    // libpng checks the version before it reads anything, so it has to be set here; the other
    // fields start at zero.
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    // A copy would hold the same libpng state, and the two destructors would free it twice.
    PngImage(const PngImage &) = delete;
    PngImage &operator=(const PngImage &) = delete;
};

}  // namespace

Result<Frame> decodePng(const std::string &bytes) {
    PngImage png;
    if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0)
        return Status::failure(USB_ERROR_INVALID_PARAMETER,
                               std::string("not a readable PNG picture: ") + png.image.message);
    // Widened before multiplying: 65536 x 65536 is 0 in 32 bits and would slip under the cap.
    const std::uint64_t pixels = static_cast<std::uint64_t>(png.image.width) * png.image.height;
    if (png.image.width == 0 || png.image.height == 0 || pixels > kMaxPicturePixels)
        return Status::failure(
            USB_ERROR_INVALID_PARAMETER,
            "the picture is larger than " + std::to_string(kMaxPicturePixels) + " pixels");
    // Set between the two libpng calls, since the first fills in the file's own format. RGB takes
    // three bytes a pixel, so a row 640 pixels wide has a stride of 1920 below.
    png.image.format = PNG_FORMAT_RGB;
    Frame frame(png.image.width, png.image.height);
    const png_color black{0, 0, 0};
    if (png_image_finish_read(&png.image, &black, frame.rgb.data(),
                              static_cast<png_int_32>(png.image.width * 3), nullptr) == 0)
        return Status::failure(USB_ERROR_INVALID_PARAMETER,
                               std::string("not a readable PNG picture: ") + png.image.message);
    return frame;
}

}  // namespace usbcam
