// frame_source.h - makes the frames of one preview channel.
#ifndef USBCAMSDK_FRAME_SOURCE_H
#define USBCAMSDK_FRAME_SOURCE_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/frame.h"

namespace usbcam {

// Frames of a fixed size: the camera's still picture scaled to that size, or the test scene
// when the camera has none (or it cannot be decoded); both with light noise so that
// consecutive frames differ. Used by one thread at a time.
class FrameSource {
  public:
    // Decodes the picture at picturePath when not empty. When it cannot be decoded, warning
    // says why and the test scene is used.
    FrameSource(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                const std::string &picturePath, std::string label, std::string &warning);

    // The frame with this counter value.
    std::shared_ptr<Frame> render(std::uint64_t frameIndex);

    bool showsPicture() const { return picture_.has_value(); }

  private:
    void addNoise(Frame &frame);

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t frameRate_;
    std::string label_;
    std::optional<Frame> picture_;
    std::uint32_t noiseState_ = 0x9e3779b9u;
};

}  // namespace usbcam

#endif
