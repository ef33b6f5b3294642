// PictureHeader.cpp - header parsers of the picture formats that the check accepts.
#include "PictureHeader.h"

#include <cctype>
#include <cstring>

namespace facecheck {
namespace {

// The bytes promote to int before the shift, and 16 bits cannot reach its sign: 0x01 0xE0 gives
// 480. The caller must have checked that both bytes are there.
std::uint32_t bigEndian16(const unsigned char *p) { return (p[0] << 8) | p[1]; }

// Only the top byte needs the cast: shifting a byte of 0x80 or more left by 24 as an int would run
// into the sign bit.
std::uint32_t bigEndian32(const unsigned char *p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Puts the value together unsigned and converts it last, so 0xFFFFFFFF becomes -1. The BMP parser
// needs the sign to recognise a negative height.
std::int32_t littleEndian32(const unsigned char *p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

// Start-of-frame markers: every JPEG coding process (not DHT C4, JPG C8, DAC CC).
bool isFrameMarker(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments from just behind the two-byte start marker until a frame marker gives the
// size. The loop condition guarantees that the marker and its length field are readable; running
// out of data means no header.
std::optional<PictureHeader> jpegHeader(const unsigned char *data, size_t size) {
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const unsigned char marker = data[at + 1];
        // A marker may be preceded by extra 0xFF bytes, so this moves one byte and lets the second
        // 0xFF serve as the start of the next marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the data
        const size_t length = bigEndian16(data + at + 2);
        // The length counts its own two bytes, so 0 or 1 is impossible and would put the next step
        // inside the length field.
        if (length < 2) return std::nullopt;
        if (isFrameMarker(marker)) {
            // Behind marker and length come one precision byte, the height at offset 5 and the
            // width at offset 7, so the fields end at offset 9. Height comes first in the file but
            // second in PictureHeader.
            if (at + 9 > size) return std::nullopt;
            return PictureHeader{"JPEG", bigEndian16(data + at + 7), bigEndian16(data + at + 5)};
        }
        // Two bytes of marker plus the length: a segment at 2 with length 16 puts the next marker
        // at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<PictureHeader> pngHeader(const unsigned char *data, size_t size) {
    // Eight signature bytes and a four-byte chunk length put the chunk name at 12, the width at 16
    // and the height at 20, hence 24 bytes.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    return PictureHeader{"PNG", bigEndian32(data + 16), bigEndian32(data + 20)};
}

std::optional<PictureHeader> bmpHeader(const unsigned char *data, size_t size) {
    if (size < 26) return std::nullopt;
    const std::int32_t infoSize = littleEndian32(data + 14);
    if (infoSize == 12) {  // BITMAPCOREHEADER: 16-bit sizes
        return PictureHeader{"BMP", static_cast<std::uint32_t>(data[18] | (data[19] << 8)),
                             static_cast<std::uint32_t>(data[20] | (data[21] << 8))};
    }
    // Also refuses sizes above 0x7FFFFFFF, which read as negative.
    if (infoSize < 40) return std::nullopt;
    const std::int64_t width = littleEndian32(data + 18);
    // Held in 64 bits so that the negation below cannot overflow: -2147483648 has no positive
    // counterpart in 32 bits.
    const std::int64_t height = littleEndian32(data + 22);  // negative: stored top-down
    if (width <= 0) return std::nullopt;
    return PictureHeader{"BMP", static_cast<std::uint64_t>(width),
                         static_cast<std::uint64_t>(height < 0 ? -height : height)};
}

// "P6 640 480 255": whitespace and '#' comments between the numbers.
std::optional<PictureHeader> pnmHeader(const unsigned char *data, size_t size) {
    size_t at = 2;
    std::uint64_t numbers[2] = {0, 0};
    for (std::uint64_t &number : numbers) {
        for (;;) {
            while (at < size && std::isspace(data[at])) ++at;
            if (at < size && data[at] == '#') {
                while (at < size && data[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= size || !std::isdigit(data[at])) return std::nullopt;
        while (at < size && std::isdigit(data[at])) {
            number = number * 10 + static_cast<std::uint64_t>(data[at++] - '0');
            // Checked after each digit, so the value multiplied by 10 is at most 0xFFFFFFFF and a
            // long run of digits cannot wrap the 64 bits.
            if (number > 0xFFFFFFFFull) return std::nullopt;
        }
        // Data ending right after "64" may be the start of "640", so a number counts only once
        // whitespace closes it.
        if (at >= size || !std::isspace(data[at])) return std::nullopt;  // cut inside the number
    }
    return PictureHeader{"PNM", numbers[0], numbers[1]};
}

}  // namespace

// Picks the parser by the leading bytes alone and leaves the shared zero-size check to the end.
// Each parser relies on the signature tested here and starts behind it.
std::optional<PictureHeader> readPictureHeader(const unsigned char *data, size_t size) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::optional<PictureHeader> header;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        header = jpegHeader(data, size);
    } else if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        header = pngHeader(data, size);
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        header = bmpHeader(data, size);
    } else if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
               std::isspace(data[2])) {
        header = pnmHeader(data, size);
    }
    if (header && (header->width == 0 || header->height == 0)) return std::nullopt;
    return header;
}

}  // namespace facecheck
