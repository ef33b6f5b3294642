// frame_source.h - makes the frames of one preview channel.
#ifndef USBCAMSDK_FRAME_SOURCE_H
#define USBCAMSDK_FRAME_SOURCE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/frame.h"

namespace usbcam {

// Frames of a fixed size: the camera's still picture scaled to cover that size with its
// aspect ratio kept and the overflow cropped, centred (coverFrame), or the test scene
// when the camera has none (or it cannot be decoded); both with light noise so that
// consecutive frames differ. Used by one thread at a time; the frames it made may be held
// and released on any thread.
//
// What does not move (the picture, or the scene's bars and ramp) is drawn once, in the
// constructor. Each frame is that background with noise from a noise plane made once (a
// window of it at a different place for every row and frame), then the scene's box and text.
// Frames come back to the source when their last holder lets go and are used again, and so is
// the memory of their shared_ptr control blocks, so that a running channel allocates nothing.
class FrameSource {
  public:
    // Decodes the picture at picturePath when not empty. When it cannot be decoded, warning
    // says why and the test scene is used.
    FrameSource(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                const std::string &picturePath, std::string label, std::string &warning);
    ~FrameSource();
    FrameSource(const FrameSource &) = delete;
    FrameSource &operator=(const FrameSource &) = delete;

    // The frame with this counter value.
    std::shared_ptr<Frame> render(std::uint64_t frameIndex);

    bool showsPicture() const { return picture_.has_value(); }

    // Frames that were released and wait to be used again (for tests).
    std::size_t framesKept() const;

    struct Pool;

  private:
    std::shared_ptr<Frame> takeFrame();
    // Copies rows [y0, y1) and bytes [x0, x1) of each from background into frame, with noise.
    void noiseRows(const Frame &background, Frame &frame, long y0, long y1, std::size_t x0,
                   std::size_t x1);
    std::uint32_t nextRandom();

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t frameRate_;
    std::string label_;
    std::optional<Frame> picture_;
    Frame scene_;                     // the scene's bars and ramp; empty with a picture
    std::vector<std::int8_t> noise_;  // offsets -3..+3, one row longer than the cycle
    std::string text_;                // the scene's text line, kept between frames
    std::uint32_t noiseState_ = 0x9e3779b9u;
    std::shared_ptr<Pool> pool_;
};

}  // namespace usbcam

#endif
