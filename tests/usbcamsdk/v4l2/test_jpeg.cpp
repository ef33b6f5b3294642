// test_jpeg.cpp - TurboJPEG for the tests.
#include "test_jpeg.h"

#include <turbojpeg.h>

namespace fakev4l2 {

namespace {
// Makes, damages and decodes the small JPEGs that the tests use as camera frames. gradientJpeg and
// solidJpeg fill an RGB buffer and hand it to encode, which compresses it with TurboJPEG at 4:2:2.
// withoutHuffmanTables and withCorruptScan then edit such a JPEG by its markers without decoding
// it, and decode turns a JPEG back into pixels for comparison. No state is kept between calls:
// encode and decode create and destroy their own TurboJPEG handles.
std::vector<unsigned char> encode(const std::vector<unsigned char> &rgb, int width, int height) {
    tjhandle handle = tjInitCompress();
    // A null buffer makes TurboJPEG allocate the output, which must be released with tjFree, so
    // the bytes are copied into a vector first.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_422, 85, 0);
    std::vector<unsigned char> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}
}  // namespace

std::vector<unsigned char> gradientJpeg(int width, int height, unsigned char marker) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Red rises with the column and green with the row: at width 64, column 32 gives 127
            // and column 63 gives 251.
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = marker;
        }
    return encode(rgb, width, height);
}

std::vector<unsigned char> solidJpeg(int width, int height, unsigned char r, unsigned char g,
                                     unsigned char b) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return encode(rgb, width, height);
}

std::vector<unsigned char> withoutHuffmanTables(const std::vector<unsigned char> &jpeg) {
    // The start-of-image marker has no length, so it is copied ahead of the segment walk.
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] != 0xda) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] != 0xc4)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(at),
                       jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    // From the start of scan on, the bytes are copied as they are.
    out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return out;
}

std::vector<unsigned char> withCorruptScan(const std::vector<unsigned char> &jpeg) {
    std::size_t scan = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda) {
            scan = i;
            break;
        }
    // Half of what follows the scan marker's position is kept: with 1000 bytes and the scan at
    // 600, the cut falls at 800.
    std::vector<unsigned char> cut(
        jpeg.begin(), jpeg.begin() + static_cast<long>(scan + (jpeg.size() - scan) / 2));
    // A trailing 0xff would be half of a stuffed pair or marker and would run into the end marker
    // added next.
    if (cut.back() == 0xff) cut.pop_back();
    cut.push_back(0xff);
    cut.push_back(0xd9);
    return cut;
}

std::optional<Decoded> decode(const std::vector<unsigned char> &jpeg) {
    tjhandle handle = tjInitDecompress();
    Decoded decoded;
    int colourspace = 0;
    const auto size = static_cast<unsigned long>(jpeg.size());
    // The header is read first because its size determines how large the pixel buffer must be.
    bool ok = tjDecompressHeader3(handle, jpeg.data(), size, &decoded.width, &decoded.height,
                                  &decoded.subsampling, &colourspace) == 0;
    if (ok) {
        decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
        // TurboJPEG returns nonzero for warnings too, so a scan that ends early gives no picture
        // here, even though part of it was decoded.
        ok = tjDecompress2(handle, jpeg.data(), size, decoded.rgb.data(), decoded.width, 0,
                           decoded.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    if (!ok) return std::nullopt;
    return decoded;
}

}  // namespace fakev4l2
