// JpegHeader.cpp - walking a JPEG file's markers up to its frame header.
#include "JpegHeader.h"

#include <cstdint>
#include <system_error>
#include <vector>

#include "PictureFiles.h"

namespace fccollect {
namespace {

constexpr size_t kReadLimit = 256 * 1024;

// The first kReadLimit bytes of the file, or fewer when it is shorter; empty on failure.
std::vector<std::uint8_t> readHead(const std::filesystem::path &path) {
    std::vector<std::uint8_t> bytes;
    try {
        InputFile input(path.u8string());
        bytes.resize(kReadLimit);
        size_t filled = 0;
        while (filled < bytes.size()) {
            const size_t got =
                input.read(reinterpret_cast<char *>(bytes.data()) + filled, bytes.size() - filled);
            if (got == 0) break;
            filled += got;
        }
        bytes.resize(filled);
    } catch (const std::system_error &) {
        bytes.clear();
    }
    return bytes;
}

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<PictureSize> readJpegSize(const std::filesystem::path &path) {
    const std::vector<std::uint8_t> bytes = readHead(path);
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
            at += 2;
            continue;
        }
        const size_t length = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width.
            if (at + 9 > bytes.size() || length < 7) return std::nullopt;
            PictureSize size;
            size.height = (static_cast<unsigned int>(bytes[at + 5]) << 8) | bytes[at + 6];
            size.width = (static_cast<unsigned int>(bytes[at + 7]) << 8) | bytes[at + 8];
            if (size.width == 0 || size.height == 0) return std::nullopt;
            return size;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan or end before a frame
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace fccollect
