// jpeg_codec.cpp - TurboJPEG behind RAII owners.
#include "base/jpeg_codec.h"

#include <turbojpeg.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/picture_format.h"
#include "base/png_decoder.h"
#include "base/whole_file.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

// TurboJPEG handles must be released with tjDestroy, so unique_ptr needs this deleter; the same
// one serves compressors and decompressors.
struct TjHandleCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

// Buffers that TurboJPEG allocates must go back through tjFree, not delete or free.
struct TjBufferFree {
    void operator()(unsigned char *buffer) const { tjFree(buffer); }
};
using TjBuffer = std::unique_ptr<unsigned char, TjBufferFree>;

// Copies the message into a string, so it outlives the handle. A null handle asks for the error of
// a call that had no handle, such as a failed tjInitDecompress.
std::string tjError(void *handle) { return tjGetErrorStr2(handle); }

Result<Frame> decodeJpeg(const std::vector<unsigned char> &jpeg) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return Status::failure(USB_ERROR_INVALID_PARAMETER, tjError(nullptr));
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    // Reads the header alone, so the size can be checked before memory for the pixels is
    // allocated.
    if (tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                            &width, &height, &subsampling, &colourspace) != 0)
        return Status::failure(USB_ERROR_INVALID_PARAMETER, tjError(handle.get()));
    // The product is taken in 64 bits because two int sides can overflow an int. The limit is on
    // the area, not the sides: 4320x7680 passes just as 7680x4320 does, while 8000x4320 = 34560000
    // exceeds 33177600.
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        return Status::failure(
            USB_ERROR_INVALID_PARAMETER,
            "the picture is larger than " + std::to_string(kMaxPicturePixels) + " pixels");
    Frame frame(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // The pitch of 0 means rows without padding, which is the layout of Frame::rgb.
    if (tjDecompress2(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                      frame.rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
        return Status::failure(USB_ERROR_INVALID_PARAMETER, tjError(handle.get()));
    return frame;
}

Result<Frame> loadOtherImage(const std::string &path) {
    int width = 0;
    int height = 0;
    int format = TJPF_RGB;
    // Alignment 1 asks for rows without padding and TJPF_RGB for three bytes a pixel, so the
    // single memcpy below matches the frame's layout.
    TjBuffer pixels(tjLoadImage(path.c_str(), &width, 1, &height, &format, 0));
    if (!pixels) return Status::failure(USB_ERROR_INVALID_PARAMETER, tjError(nullptr));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        return Status::failure(
            USB_ERROR_INVALID_PARAMETER,
            "the picture is larger than " + std::to_string(kMaxPicturePixels) + " pixels");
    Frame frame(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::memcpy(frame.rgb.data(), pixels.get(), frame.rgb.size());
    return frame;
}

// Compressors kept between encodes (making one costs as much as encoding a small frame):
// an encode takes one, or makes one when none is free, and gives it back afterwards. Freed
// with the library.
class CompressorPool {
  public:
    // The inner scope releases the lock before tjInitCompress runs, so making a compressor does
    // not hold up other encoders. The handle is null when that fails, which the caller must check.
    TjHandle take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                TjHandle handle = std::move(free_.back());
                free_.pop_back();
                return handle;
            }
        }
        return TjHandle(tjInitCompress());
    }
    // Takes ownership in either case: when kKept compressors are already free, the handle is
    // destroyed as the parameter goes away. More than kKept can therefore be in use at once, but
    // not kept.
    void give(TjHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() < kKept) free_.push_back(std::move(handle));
    }

  private:
    static constexpr std::size_t kKept = 4;
    std::mutex mutex_;
    std::vector<TjHandle> free_;
};

CompressorPool &compressors() {
    static CompressorPool pool;
    return pool;
}

// A JPEG in a buffer of TurboJPEG's.
struct Encoded {
    TjBuffer data;
    unsigned long size = 0;
};

// Encodes frame into a buffer of TurboJPEG's (USB_ERROR_ENCODE with TurboJPEG's reason).
Result<Encoded> encode(const Frame &frame, int quality) {
    TjHandle handle = compressors().take();
    if (!handle) return Status::failure(USB_ERROR_ENCODE, tjError(nullptr));
    // Starting from a null pointer and size 0 makes TurboJPEG allocate the output itself, growing
    // it as needed.
    unsigned char *output = nullptr;
    Encoded encoded;
    const int status = tjCompress2(handle.get(), frame.rgb.data(), static_cast<int>(frame.width), 0,
                                   static_cast<int>(frame.height), TJPF_RGB, &output, &encoded.size,
                                   TJSAMP_420, quality, 0);
    // Ownership is taken before the status is checked, so a buffer left by a failed encode is
    // freed too.
    encoded.data.reset(output);
    // A compressor that failed is not kept.
    if (status != 0) return Status::failure(USB_ERROR_ENCODE, tjError(handle.get()));
    compressors().give(std::move(handle));
    return encoded;
}

}  // namespace

Result<std::vector<unsigned char>> encodeJpeg(const Frame &frame, int quality) {
    const Result<Encoded> encoded = encode(frame, quality);
    if (!encoded.ok()) return encoded.status();
    // Copies the bytes out, since a vector cannot adopt TurboJPEG's buffer, which is freed on
    // return.
    return std::vector<unsigned char>(encoded->data.get(), encoded->data.get() + encoded->size);
}

Result<Frame> loadPicture(const std::string &path) {
    const Result<std::string> read = readWholeFile(path);
    if (!read.ok()) return read.status().within("cannot read");
    const std::string &bytes = *read;
    const Status format = checkPictureFormat(bytes);
    if (!format.ok()) return format;
    // The format comes from the content, not the file name. Unknown was refused by
    // checkPictureFormat, so the default branch receives only BMP and PNM, which tjLoadImage reads
    // from the path.
    switch (pictureFormatOf(bytes)) {
        case PictureFormat::Jpeg:
            return decodeJpeg(std::vector<unsigned char>(bytes.begin(), bytes.end()));
        case PictureFormat::Png:
            return decodePng(bytes);
        default:
            return loadOtherImage(path);
    }
}

}  // namespace usbcam
