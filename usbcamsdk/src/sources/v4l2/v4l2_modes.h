// v4l2_modes.h - the video modes of a V4L2 capture node, in the SDK's terms.
#ifndef USBCAMSDK_V4L2_MODES_H
#define USBCAMSDK_V4L2_MODES_H

#include <cstdint>
#include <vector>

#include "sources/v4l2/device_io.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// One mode the node offers: the driver's pixel format with the SDK's format code.
struct V4l2Mode {
    std::uint32_t pixelFormat = 0;
    usbsim::VideoMode mode;  // format 101 (MJPEG) or 102 (YUY2); rates whole frames per second
};

// Enumerates the MJPEG and YUYV modes of an open node (ENUM_FMT, ENUM_FRAMESIZES,
// ENUM_FRAMEINTERVALS; discrete and stepwise sizes and intervals), best first: MJPEG before
// YUY2, then larger frames before smaller; frame rates highest first, at most 32. Other
// formats are left out. A stepwise size range lists its largest size and the common sizes
// within it that TRY_FMT keeps as they are; a stepwise interval range lists only the rates it
// can be set to exactly.
std::vector<V4l2Mode> enumerateModes(DeviceIo &io, int fd);

// The pixel formats of an open node (every format, for telling an infrared camera).
std::vector<std::uint32_t> pixelFormats(DeviceIo &io, int fd);

// True for a greyscale or depth format (what an infrared camera offers).
bool isGreyscaleFormat(std::uint32_t pixelFormat);

// The offered rate nearest to requested (the higher one on a tie); requested when none.
std::uint32_t nearestRate(const std::vector<std::uint32_t> &rates, std::uint32_t requested);

// USB_ERROR_* for an errno of a device call; fallback for errors without a code of their own.
unsigned int errorFromErrno(int error, unsigned int fallback);

}  // namespace usbcam

#endif
