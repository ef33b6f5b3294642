// PnmDecoder.cpp - PBM, PGM and PPM (P1 to P6) to grey: plain (text) and raw samples, 8 or 16
// bits, scaled from the file's maximum value to 0..255.
#include <cctype>

#include "PictureDecoder.h"

namespace facecheck {
namespace {

// Reads the file's numbers and samples in order.
class PnmReader {
  public:
    explicit PnmReader(const std::vector<unsigned char> &bytes) : bytes_(bytes) {}

    // The next decimal number after whitespace and '#' comments; false at the end or on
    // anything else. digits > 0 reads exactly that many digits (P1's samples may touch).
    bool number(std::uint64_t &value, int digits = 0) {
        for (;;) {
            while (at_ < bytes_.size() && std::isspace(bytes_[at_])) ++at_;
            if (at_ < bytes_.size() && bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
                continue;
            }
            break;
        }
        if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return false;
        value = 0;
        for (int read = 0; at_ < bytes_.size() && std::isdigit(bytes_[at_]); ++read) {
            if (digits > 0 && read == digits) break;
            value = value * 10 + static_cast<std::uint64_t>(bytes_[at_++] - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        return true;
    }

    // After the header's last number: the one whitespace byte before the raw samples.
    bool startRaw() {
        if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) return false;
        ++at_;
        return true;
    }

    size_t left() const { return bytes_.size() - at_; }
    const unsigned char *here() const { return bytes_.data() + at_; }
    void skip(size_t count) { at_ += count; }

  private:
    const std::vector<unsigned char> &bytes_;
    size_t at_ = 2;  // after "Pn"
};

}  // namespace

GreyImage decodePnmGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels) {
    if (bytes.size() < 3) return {};
    const int kind = bytes[1] - '0';  // 1..6
    const bool bitmap = kind == 1 || kind == 4;
    const bool colour = kind == 3 || kind == 6;
    const bool raw = kind >= 4;
    PnmReader reader(bytes);
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t top = 1;
    if (!reader.number(width) || !reader.number(height) || (!bitmap && !reader.number(top)) ||
        top == 0 || top > 65535 || !withinPixels(width, height, maxPixels)) {
        return {};
    }
    if (raw && !reader.startRaw()) return {};
    const unsigned channels = colour ? 3 : 1;
    const size_t sampleBytes = top > 255 ? 2 : 1;
    if (raw) {
        const std::uint64_t needed =
            bitmap ? (width + 7) / 8 * height : width * height * channels * sampleBytes;
        if (needed > reader.left()) return {};
    }

    auto scaled = [top](std::uint64_t sample) {
        if (sample > top) sample = top;
        return static_cast<unsigned>((sample * 255 + top / 2) / top);
    };
    // The next sample, plain or raw; false when the file ends too soon.
    auto sample = [&](unsigned &value) {
        if (!raw) {
            std::uint64_t number = 0;
            if (!reader.number(number, bitmap ? 1 : 0)) return false;
            value = bitmap ? (number != 0 ? 0u : 255u) : scaled(number);
            return true;
        }
        const unsigned char *p = reader.here();
        value = scaled(sampleBytes == 2 ? (p[0] << 8) | p[1] : p[0]);
        reader.skip(sampleBytes);
        return true;
    };

    GreyImage grey(static_cast<int>(width), static_cast<int>(height));
    for (std::uint64_t row = 0; row < height; ++row) {
        unsigned char *out = grey.row(static_cast<int>(row));
        if (raw && bitmap) {  // P4: 8 pixels a byte, the first in the top bit, 1 black
            const unsigned char *in = reader.here();
            for (std::uint64_t x = 0; x < width; ++x) {
                out[x] = (in[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            }
            reader.skip((width + 7) / 8);
            continue;
        }
        for (std::uint64_t x = 0; x < width; ++x) {
            unsigned values[3] = {0, 0, 0};
            for (unsigned c = 0; c < channels; ++c) {
                if (!sample(values[c])) return {};
            }
            out[x] = colour ? greyOf(values[0], values[1], values[2])
                            : static_cast<unsigned char>(values[0]);
        }
    }
    return grey;
}

}  // namespace facecheck
