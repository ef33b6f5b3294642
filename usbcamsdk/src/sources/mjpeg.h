// mjpeg.h - checks and repairs of the JPEG frames that cameras send.
#ifndef USBCAMSDK_MJPEG_H
#define USBCAMSDK_MJPEG_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace usbcam {

// Length of the complete JPEG at the start of bytes: it must begin with SOI (FF D8) and have
// an EOI (FF D9) after its first scan; what follows the last EOI (the padding or stray bytes
// that some cameras append) is not part of it. 0 for a truncated frame.
std::size_t completeJpegLength(const unsigned char *bytes, std::size_t size);

// The picture size that the frame header (SOFn) of a JPEG states; false when no frame header
// comes before the first scan or the markers cannot be followed. Reads only the markers, so a
// frame that claims a huge size costs nothing.
bool jpegFrameSize(const unsigned char *bytes, std::size_t size, std::uint32_t &width,
                   std::uint32_t &height);

// True when the JPEG defines a Huffman table (DHT) before its first scan. Many cameras leave
// them out of MJPEG frames and rely on the standard tables.
bool hasHuffmanTables(const std::vector<unsigned char> &jpeg);

// The JPEG with the standard Huffman tables (ITU T.81, K.3) inserted before its first scan
// when it has none; unchanged when it has them or its markers cannot be followed.
std::vector<unsigned char> withHuffmanTables(const std::vector<unsigned char> &jpeg);

}  // namespace usbcam

#endif
