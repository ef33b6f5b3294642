// frame.h - one video frame as the SDK keeps it.
#ifndef USBCAMSDK_FRAME_H
#define USBCAMSDK_FRAME_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace usbcam {

// A frame of packed 8-bit RGB pixels, rows top to bottom without padding. Once published by a
// channel it is shared read-only (std::shared_ptr<const Frame>).
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t index = 0;  // frame counter of the channel, from 0
    std::vector<std::uint8_t> rgb;

    Frame() = default;
    Frame(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}

    std::uint8_t *pixel(std::uint32_t x, std::uint32_t y) {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    const std::uint8_t *pixel(std::uint32_t x, std::uint32_t y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// An RGB colour.
struct Rgb {
    std::uint8_t r, g, b;
};

// Fills the rectangle [x, x+w) x [y, y+h), clipped to the frame.
void fillRect(Frame &frame, long x, long y, long w, long h, Rgb colour);

// Copies source into a new frame of the given size, nearest neighbour.
Frame scaleFrame(const Frame &source, std::uint32_t width, std::uint32_t height);

// Scales source, keeping its aspect ratio, until it covers a frame of the given size, and
// crops what overflows, centred (as a camera's lens fills its sensor): a portrait picture in a
// landscape frame loses its top and bottom, nothing is stretched. Nearest neighbour.
Frame coverFrame(const Frame &source, std::uint32_t width, std::uint32_t height);

// How the bytes of a frame are laid out.
enum class FrameEncoding {
    Rgb,   // pixels: packed 8-bit RGB
    Jpeg,  // bytes: the camera's own compressed frame (MJPEG), as it came
    Yuyv,  // bytes: packed 4:2:2 rows, Y0 U Y1 V, width * 2 bytes a row
};

// One frame of a camera source's stream (sources/camera_source.h), as a preview channel
// draws it (preview/frame_presenter.h). Shared read-only once a channel has published it.
struct SourceFrame {
    FrameEncoding encoding = FrameEncoding::Rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t index = 0;  // counts the frames handed out by the stream, from 0
    std::chrono::steady_clock::time_point arrived;
    std::shared_ptr<const Frame> pixels;  // Rgb only
    std::vector<unsigned char> bytes;     // Jpeg and Yuyv only
};

}  // namespace usbcam

#endif
