// snapshot_writer.cpp - JPEG snapshot of a frame: encode, or pass the camera's bytes through.
#include "sources/snapshot_writer.h"

#include <turbojpeg.h>

#include <memory>

#include "base/jpeg_codec.h"
#include "platform/picture_file.h"
#include "sources/mjpeg.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

constexpr int kJpegQuality = 90;

// TurboJPEG handles are plain void pointers from tjInitCompress() or tjInitDecompress(), so
// unique_ptr needs this deleter to release them on every return path.
struct TjCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};
struct TjFree {
    void operator()(unsigned char *buffer) const { tjFree(buffer); }
};

}  // namespace

bool frameDecodesCleanly(const SourceFrame &frame) {
    if (frame.encoding != FrameEncoding::Jpeg) return true;
    // Tables are inserted first, so a frame that merely lacks them is judged in the same form that
    // writeSnapshot() would write.
    const std::vector<unsigned char> jpeg = withHuffmanTables(frame.bytes);
    std::unique_ptr<void, TjCloser> handle(tjInitDecompress());
    if (!handle) return true;  // cannot check: written as it is
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const auto size = static_cast<unsigned long>(jpeg.size());
    // The header is read before anything is allocated, so the stated size is bounded before it
    // sizes the grey buffer. The product is taken in 64 bits because two large int dimensions
    // could overflow.
    if (tjDecompressHeader3(handle.get(), jpeg.data(), size, &width, &height, &subsampling,
                            &colourspace) != 0 ||
        width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        return false;
    // TJSCALED rounds up, so 1920x1080 gives 240x135 and even a 1x1 picture keeps one pixel. Grey
    // output takes one byte per pixel, which is why w also serves as the row pitch below.
    const tjscalingfactor eighth{1, 8};
    const int w = TJSCALED(width, eighth);
    const int h = TJSCALED(height, eighth);
    std::vector<unsigned char> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    return tjDecompress2(handle.get(), jpeg.data(), size, grey.data(), w, 0, h, TJPF_GRAY,
                         TJFLAG_STOPONWARNING) == 0;
}

bool encodeYuyvJpeg(const unsigned char *yuyv, std::size_t size, std::uint32_t width,
                    std::uint32_t height, int quality, std::vector<unsigned char> &jpeg) {
    if (width == 0 || height == 0 || width % 2 != 0) return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // Two bytes per pixel: 640x480 needs 614400 bytes. Extra bytes at the end are accepted and
    // ignored.
    if (size < pixels * 2) return false;
    // TurboJPEG takes no packed YUYV: split it into a Y plane and two half-width chroma planes.
    std::vector<unsigned char> y(pixels);
    std::vector<unsigned char> u(pixels / 2);
    std::vector<unsigned char> v(pixels / 2);
    // Four bytes Y0 U Y1 V describe two pixels. The even width keeps a pair from straddling two
    // rows, so one running index suits all planes: at width 640, pair 320 starts at byte 1280 and
    // fills y[640], y[641], u[320] and v[320], the start of row 1.
    for (std::size_t pair = 0; pair < pixels / 2; ++pair) {
        const unsigned char *in = yuyv + pair * 4;
        y[pair * 2] = in[0];
        u[pair] = in[1];
        y[pair * 2 + 1] = in[2];
        v[pair] = in[3];
    }
    std::unique_ptr<void, TjCloser> handle(tjInitCompress());
    if (!handle) return false;
    const unsigned char *planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {static_cast<int>(width), static_cast<int>(width / 2),
                            static_cast<int>(width / 2)};
    // Starting from null lets TurboJPEG allocate the output itself.
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;
    const int status = tjCompressFromYUVPlanes(handle.get(), planes, static_cast<int>(width),
                                               strides, static_cast<int>(height), TJSAMP_422,
                                               &output, &outputSize, quality, 0);
    // Taken over before the status check, so a buffer left by a failed call is freed too.
    std::unique_ptr<unsigned char, TjFree> owned(output);
    if (status != 0) return false;
    jpeg.assign(output, output + outputSize);
    return true;
}

unsigned int writeSnapshot(const SourceFrame &frame, const std::string &path) {
    std::vector<unsigned char> jpeg;
    switch (frame.encoding) {
        case FrameEncoding::Rgb: {
            if (!frame.pixels) return USB_ERROR_ENCODE;
            Result<std::vector<unsigned char>> encoded = encodeJpeg(*frame.pixels, kJpegQuality);
            if (!encoded.ok()) return USB_ERROR_ENCODE;
            jpeg = std::move(encoded).value();
            break;
        }
        case FrameEncoding::Jpeg:
            // A frame with its own tables is written straight from its bytes, without a copy.
            if (hasHuffmanTables(frame.bytes))
                return writePictureFile(path, frame.bytes.data(), frame.bytes.size()).code();
            jpeg = withHuffmanTables(frame.bytes);
            break;
        case FrameEncoding::Yuyv:
            if (!encodeYuyvJpeg(frame.bytes.data(), frame.bytes.size(), frame.width, frame.height,
                                kJpegQuality, jpeg))
                return USB_ERROR_ENCODE;
            break;
    }
    return writePictureFile(path, jpeg.data(), jpeg.size()).code();
}

}  // namespace usbcam
