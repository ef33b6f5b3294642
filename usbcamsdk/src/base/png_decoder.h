// png_decoder.h - decoding of PNG still pictures (libpng), in the builds that have it: the
// Windows build has no libpng, and its form (platform/windows/png_decoder.cpp) reads none.
#ifndef USBCAMSDK_PNG_DECODER_H
#define USBCAMSDK_PNG_DECODER_H

#include <string>

#include "base/frame.h"
#include "base/status.h"

namespace usbcam {

// Decodes a PNG file's bytes to RGB: grey, palette and 16-bit pictures are converted, an
// alpha channel is composed over black. Refuses a picture larger than kMaxPicturePixels
// before decoding it. The failure says why it cannot be decoded. Any thread.
Result<Frame> decodePng(const std::string &bytes);

}  // namespace usbcam

#endif
