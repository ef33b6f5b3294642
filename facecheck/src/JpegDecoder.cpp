// JpegDecoder.cpp - JPEG to grey with TurboJPEG: the luminance channel, decoded at full size.
#include <turbojpeg.h>

#include "PictureDecoder.h"

namespace facecheck {
namespace {

// A TurboJPEG decompressor, destroyed with the object.
class Decompressor {
  public:
    Decompressor() : handle_(tjInitDecompress()) {}
    ~Decompressor() {
        if (handle_ != nullptr) tjDestroy(handle_);
    }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
    tjhandle get() const { return handle_; }

  private:
    tjhandle handle_;
};

}  // namespace

GreyImage decodeJpegGrey(const std::vector<unsigned char> &bytes, std::uint64_t maxPixels) {
    Decompressor decompressor;
    if (decompressor.get() == nullptr) throw std::bad_alloc();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decompressor.get(), bytes.data(),
                            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                            &colourspace) != 0 ||
        !withinPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                      maxPixels)) {
        return {};
    }
    GreyImage grey(width, height);
    // A warning (e.g. data cut short, the rest filled in by the library) still gives a
    // picture; only an error does not.
    if (tjDecompress2(decompressor.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                      grey.pixels.data(), width, width, height, TJPF_GRAY, 0) != 0 &&
        tjGetErrorCode(decompressor.get()) == TJERR_FATAL) {
        return {};
    }
    return grey;
}

}  // namespace facecheck
