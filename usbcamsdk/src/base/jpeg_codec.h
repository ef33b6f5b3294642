// jpeg_codec.h - JPEG encoding of frames and decoding of still pictures (TurboJPEG).
#ifndef USBCAMSDK_JPEG_CODEC_H
#define USBCAMSDK_JPEG_CODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/status.h"

namespace usbcam {

// Encodes a frame as a baseline JPEG (4:2:0, the given quality). The failure is
// USB_ERROR_ENCODE with TurboJPEG's reason. Any thread; TurboJPEG compressors are kept for the
// next encodes.
Result<std::vector<unsigned char>> encodeJpeg(const Frame &frame, int quality);

// Largest still picture shown, in pixels (8K UHD); a larger one is refused before it is
// decoded.
inline constexpr std::uint64_t kMaxPicturePixels = 7680ull * 4320ull;

// Loads a still picture: a JPEG, PNG (not on Windows), BMP or PPM file. The failure says why
// the file cannot be read or decoded ("cannot read: ...").
Result<Frame> loadPicture(const std::string &path);

}  // namespace usbcam

#endif
