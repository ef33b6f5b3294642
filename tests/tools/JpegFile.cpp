// JpegFile.cpp - full decode of a JPEG file through libjpeg-turbo's TurboJPEG API.
#include "JpegFile.h"

#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace fctest {
namespace {

// Destroys a TurboJPEG handle held by a unique_ptr.
struct TurboJpegCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};

}  // namespace

std::optional<JpegSize> decodeJpegFile(const std::filesystem::path &path, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (!file.eof() && !file.good()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    // libjpeg accepts a truncated file with a warning; a complete picture ends with EOI.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 ||
        bytes[bytes.size() - 2] != 0xFF || bytes[bytes.size() - 1] != 0xD9) {
        error = "no SOI/EOI markers";
        return std::nullopt;
    }
    std::unique_ptr<void, TurboJpegCloser> decoder(tjInitDecompress());
    if (!decoder) {
        error = "tjInitDecompress failed";
        return std::nullopt;
    }
    JpegSize size;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &size.width, &size.height,
                            &subsampling, &colorspace) != 0) {
        error = tjGetErrorStr2(decoder.get());
        return std::nullopt;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(size.width) * size.height * 3);
    if (tjDecompress2(decoder.get(), bytes.data(), bytes.size(), pixels.data(), size.width, 0,
                      size.height, TJPF_RGB, TJFLAG_STOPONWARNING) != 0) {
        error = tjGetErrorStr2(decoder.get());
        return std::nullopt;
    }
    return size;
}

}  // namespace fctest
