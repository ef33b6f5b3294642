// jpeg_codec.h - JPEG encoding of frames and decoding of still pictures (TurboJPEG).
#ifndef USBCAMSDK_JPEG_CODEC_H
#define USBCAMSDK_JPEG_CODEC_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/frame.h"

namespace usbcam {

// Encodes a frame as a baseline JPEG (4:2:0, the given quality). Returns false and a reason
// when TurboJPEG fails. Any thread; TurboJPEG compressors are kept for the next encodes.
bool encodeJpeg(const Frame &frame, int quality, std::vector<unsigned char> &jpeg,
                std::string &error);

// Largest still picture shown, in pixels (8K UHD); a larger one is refused before it is
// decoded.
inline constexpr std::uint64_t kMaxPicturePixels = 7680ull * 4320ull;

// Loads a still picture: a JPEG, PNG (not on Windows), BMP or PPM file. Returns nullopt and a
// reason when the file cannot be read or decoded.
std::optional<Frame> loadPicture(const std::string &path, std::string &error);

}  // namespace usbcam

#endif
