// dshow_frames.h - a DirectShow sample as a frame of the camera-source seam.
#ifndef USBCAMSDK_DSHOW_FRAMES_H
#define USBCAMSDK_DSHOW_FRAMES_H

#include <cstddef>
#include <memory>

#include "sources/camera_source.h"
#include "sources/dshow/dshow_api.h"

namespace usbcam::dshow {

// The frame in a sample of the given format, without index and arrival time; null for a
// sample too short for its picture or an incomplete JPEG.
//  - RGB24: a DIB, rows padded to 4 bytes, blue-green-red; bottom-up when biHeight is
//    positive (turned upright), top-down when negative. Becomes an Rgb frame.
//  - YUY2: top-down rows of width * 2 bytes whatever biHeight says. Becomes Yuyv bytes.
//  - MJPEG: the complete JPEG at the start of the sample, as it came. Becomes Jpeg bytes.
std::shared_ptr<SourceFrame> frameFromSample(const CapsEntry &format, const unsigned char *bytes,
                                             std::size_t size);

// Bytes of one row of a 24-bit DIB of this width (padded to a multiple of 4).
std::size_t dibStride(std::uint32_t width);

}  // namespace usbcam::dshow

#endif
