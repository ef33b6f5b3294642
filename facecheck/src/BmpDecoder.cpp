// BmpDecoder.cpp - uncompressed BMP to grey: 1, 4 and 8 bits through a palette, 16, 24 and 32
// bits direct (with colour masks for BI_BITFIELDS), bottom-up or top-down. Run-length and
// embedded JPEG/PNG bitmaps are not decoded.
#include <cstdlib>

#include "PictureDecoder.h"

namespace facecheck {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

std::uint32_t le16(const unsigned char *p) { return p[0] | (p[1] << 8); }

std::uint32_t le32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel under a mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t top = 0;  // the largest value under the mask

    // The shift is the number of zero bits below the mask, and top is the mask moved down by it:
    // 0x03E0 gives shift 5 and top 31. A zero mask must leave first, since the loop would find no
    // set bit to stop at.
    explicit Channel(std::uint32_t bits) : mask(bits) {
        if (mask == 0) return;
        while (((mask >> shift) & 1u) == 0) ++shift;
        top = mask >> shift;
    }
    // With mask 0x03E0 a stored 31 becomes 255 and a stored 16 becomes 16 * 255 / 31 = 131. An
    // absent channel, with top 0, reads as 0 instead of dividing by zero.
    unsigned of(std::uint32_t pixel) const {
        return top == 0 ? 0 : static_cast<unsigned>(((pixel & mask) >> shift) * 255u / top);
    }
};

struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows stored top-down
    unsigned bits = 0;
    std::uint32_t compression = kRgb;
    size_t paletteAt = 0;
    size_t paletteEntries = 0;
    size_t paletteEntrySize = 4;
    std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

// Fills layout from the headers and returns false for a layout that decodeBmpGrey has no branch
// for. Layout may be partly filled by then, so it is of use only after true.
bool readLayout(const std::vector<unsigned char> &bytes, Layout &layout) {
    const unsigned char *data = bytes.data();
    const size_t size = bytes.size();
    // 26 bytes are the 14-byte file header and the smallest info header, of 12 bytes.
    if (size < 26) return false;
    const std::uint32_t infoSize = le32(data + 14);
    // The 12-byte header has unsigned 16-bit sides, so its rows are always bottom-up, and its
    // palette entries take three bytes instead of four. It has no compression field, which leaves
    // the default kRgb.
    if (infoSize == 12) {
        layout.width = le16(data + 18);
        layout.height = le16(data + 20);
        layout.bits = le16(data + 24);
        layout.paletteEntrySize = 3;
    } else {
        if (infoSize < 40 || size < 54) return false;
        // The sides are signed here: the cast keeps a negative height negative, which marks
        // top-down rows.
        layout.width = static_cast<std::int32_t>(le32(data + 18));
        layout.height = static_cast<std::int32_t>(le32(data + 22));
        layout.bits = le16(data + 28);
        layout.compression = le32(data + 30);
        layout.paletteEntries = le32(data + 46);
    }
    layout.paletteAt = 14 + static_cast<size_t>(infoSize);
    if (layout.bits <= 8) {
        const size_t most = size_t{1} << layout.bits;
        // A count of 0 stands for the full palette, and a larger count is cut to what an index can
        // reach: 16 entries at 4 bits.
        if (layout.paletteEntries == 0 || layout.paletteEntries > most)
            layout.paletteEntries = most;
        if (layout.paletteAt + layout.paletteEntries * layout.paletteEntrySize > size) return false;
    }
    if (layout.compression == kBitFields) {
        // The three masks take bytes 54 to 65, directly behind the first 40 bytes of the info
        // header, hence the 66.
        if ((layout.bits != 16 && layout.bits != 32) || size < 66) return false;
        for (int i = 0; i < 3; ++i) layout.masks[i] = le32(data + 54 + 4 * i);
    } else if (layout.compression != kRgb) {
        return false;
    } else if (layout.bits == 16) {
        // Without masks of its own, a 16-bit pixel holds five bits per channel, and its highest
        // bit is unused.
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
    }
    switch (layout.bits) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

}  // namespace

GreyImage decodeBmpGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels) {
    Layout layout;
    if (!readLayout(bytes, layout)) return {};
    const std::uint64_t width = static_cast<std::uint64_t>(layout.width > 0 ? layout.width : 0);
    const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(layout.height));
    if (!withinPixels(width, height, maxPixels)) return {};
    // Stored rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes.
    const std::uint64_t stride = (width * layout.bits + 31) / 32 * 4;
    const std::uint64_t pixelsAt = le32(bytes.data() + 10);
    // The offset is compared first so that the unsigned subtraction after it cannot wrap round.
    if (pixelsAt > bytes.size() || stride * height > bytes.size() - pixelsAt) return {};

    // The palette's entries as grey levels.
    std::vector<unsigned char> palette(layout.paletteEntries);
    for (size_t i = 0; i < palette.size(); ++i) {
        const unsigned char *entry = bytes.data() + layout.paletteAt + i * layout.paletteEntrySize;
        palette[i] = greyOf(entry[2], entry[1], entry[0]);
    }
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);

    GreyImage grey(static_cast<int>(width), static_cast<int>(height));
    for (std::uint64_t row = 0; row < height; ++row) {
        // Bottom-up files store the lowest row first: with height 3, picture row 0 is stored row
        // 2.
        const std::uint64_t stored = layout.height < 0 ? row : height - 1 - row;
        const unsigned char *in = bytes.data() + pixelsAt + stored * stride;
        unsigned char *out = grey.row(static_cast<int>(row));
        for (std::uint64_t x = 0; x < width; ++x) {
            switch (layout.bits) {
                case 1:
                case 4:
                case 8: {
                    const unsigned perByte = 8 / layout.bits;
                    // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1
                    // with shift 7 - 2 = 5; at 4 bits, even x takes the upper half of the byte and
                    // odd x the lower.
                    const unsigned shift = (perByte - 1 - x % perByte) * layout.bits;
                    const unsigned index = (in[x / perByte] >> shift) & ((1u << layout.bits) - 1);
                    // A palette may be shorter than the depth allows, so an index beyond it
                    // becomes black.
                    out[x] = index < palette.size() ? palette[index] : 0;
                    break;
                }
                case 16: {
                    const std::uint32_t pixel = le16(in + 2 * x);
                    out[x] = greyOf(red.of(pixel), green.of(pixel), blue.of(pixel));
                    break;
                }
                case 24:
                    // Channels are stored blue, green, red, so the offsets run backwards for
                    // greyOf.
                    out[x] = greyOf(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                    break;
                default: {  // 32
                    if (layout.compression == kBitFields) {
                        const std::uint32_t pixel = le32(in + 4 * x);
                        out[x] = greyOf(red.of(pixel), green.of(pixel), blue.of(pixel));
                    } else {
                        // The fourth byte of the pixel is ignored.
                        out[x] = greyOf(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                    }
                }
            }
        }
    }
    return grey;
}

}  // namespace facecheck
