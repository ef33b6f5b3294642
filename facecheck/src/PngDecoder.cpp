// PngDecoder.cpp - PNG to grey with libpng: 16-bit samples cut to 8, alpha and transparency
// dropped, palettes expanded, colour weighted to grey by libpng. libpng reports errors by longjmp,
// so the functions that call it hold no object with a destructor.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "PictureDecoder.h"

namespace facecheck {
namespace {

// The bytes libpng reads from.
struct MemoryInput {
    const unsigned char *data;
    size_t size;
    size_t at;
};

void readInput(png_structp png, png_bytep out, png_size_t length) {
    auto *input = static_cast<MemoryInput *>(png_get_io_ptr(png));
    if (length > input->size - input->at) png_error(png, "cut short");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

// Errors end the read (back to the setjmp below) without a word on stderr; warnings are
// dropped.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void quietWarning(png_structp, png_const_charp) {}

// A libpng read structure and its info structure, destroyed with the object.
class PngRead {
  public:
    PngRead()
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning)) {
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ~PngRead() {
        if (png_ != nullptr)
            png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
    PngRead(const PngRead &) = delete;
    PngRead &operator=(const PngRead &) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Reads the header and sets up the conversion to one 8-bit grey channel; false on any error.
bool readHeader(png_structp png, png_infop info, MemoryInput *input, png_uint_32 *width,
                png_uint_32 *height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, readInput);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    if (depth == 16) png_set_strip_16(png);
    // Alpha, also that of a palette's or grey picture's transparent entries (tRNS), is dropped.
    if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_strip_alpha(png);
    }
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray(png, 1, 0.299, 0.587);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_channels(png, info) == 1 && png_get_rowbytes(png, info) == *width;
}

// Reads every row into rows (one pointer per row, each of the row's size); false on any error.
bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

GreyImage decodePngGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels) {
    PngRead read;
    if (read.png() == nullptr || read.info() == nullptr) throw std::bad_alloc();
    // No limit of libpng's own below ours.
    png_set_user_limits(read.png(), 0x7FFFFFFF, 0x7FFFFFFF);
    MemoryInput input{bytes.data(), bytes.size(), 0};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!readHeader(read.png(), read.info(), &input, &width, &height) ||
        !withinPixels(width, height, maxPixels)) {
        return {};
    }
    GreyImage grey(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 row = 0; row < height; ++row) rows[row] = grey.row(static_cast<int>(row));
    if (!readRows(read.png(), rows.data())) return {};
    return grey;
}

}  // namespace facecheck
