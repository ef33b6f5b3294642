// frame_source.cpp - test scene or still picture, plus noise.
#include "sources/virtual/frame_source.h"

#include "base/jpeg_codec.h"
#include "sources/virtual/test_scene.h"

namespace usbcam {

FrameSource::FrameSource(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                         const std::string &picturePath, std::string label, std::string &warning)
    : width_(width),
      height_(height),
      frameRate_(frameRate == 0 ? 1 : frameRate),
      label_(std::move(label)) {
    if (picturePath.empty()) return;
    std::string error;
    if (auto picture = loadPicture(picturePath, error)) {
        picture_ = scaleFrame(*picture, width_, height_);
    } else {
        warning =
            "picture " + picturePath + " cannot be shown (" + error + "); showing the test scene";
    }
}

std::shared_ptr<Frame> FrameSource::render(std::uint64_t frameIndex) {
    auto frame = std::make_shared<Frame>(width_, height_);
    frame->index = frameIndex;
    if (picture_) {
        frame->rgb = picture_->rgb;
    } else {
        drawTestScene(*frame, static_cast<double>(frameIndex) / frameRate_, frameIndex, label_,
                      std::chrono::system_clock::now());
    }
    addNoise(*frame);
    return frame;
}

void FrameSource::addNoise(Frame &frame) {
    // xorshift32: one random word gives the offsets (-3..+3) of a pixel's three channels.
    static constexpr int kOffsets[8] = {-3, -2, -1, 0, 0, 1, 2, 3};
    std::uint32_t state = noiseState_;
    std::uint8_t *p = frame.rgb.data();
    const std::size_t pixels = frame.rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i, p += 3) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (int channel = 0; channel < 3; ++channel) {
            const int value = p[channel] + kOffsets[(state >> (channel * 3)) & 7];
            p[channel] = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
    }
    noiseState_ = state;
}

}  // namespace usbcam
