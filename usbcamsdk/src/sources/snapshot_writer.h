// snapshot_writer.h - turns a frame of any source into a JPEG snapshot file.
#ifndef USBCAMSDK_SNAPSHOT_WRITER_H
#define USBCAMSDK_SNAPSHOT_WRITER_H

#include <string>
#include <vector>

#include "sources/camera_source.h"

namespace usbcam {

// Writes frame as a JPEG file at path through writePictureFile (whole or not at all): RGB
// pixels and YUYV frames are encoded with TurboJPEG, a camera's JPEG bytes are written as they
// came, with the standard Huffman tables inserted when the frame has none. Returns 0,
// USB_ERROR_ENCODE or USB_ERROR_FILE_WRITE. Any thread.
unsigned int writeSnapshot(const SourceFrame &frame, const std::string &path);

// False for a camera's JPEG frame that does not decode cleanly (a corrupt scan behind intact
// markers: TurboJPEG warns, and the picture would show grey or smeared blocks) or whose header
// states more than kMaxPicturePixels; true for every other frame. Decodes at 1/8 of the size,
// which still reads every entropy-coded byte. Any thread.
bool frameDecodesCleanly(const SourceFrame &frame);

// Encodes a YUYV frame (width * 2 bytes a row) as a 4:2:2 JPEG. False when TurboJPEG fails or
// the frame is too short.
bool encodeYuyvJpeg(const unsigned char *yuyv, std::size_t size, std::uint32_t width,
                    std::uint32_t height, int quality, std::vector<unsigned char> &jpeg);

}  // namespace usbcam

#endif
