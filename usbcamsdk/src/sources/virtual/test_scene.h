// test_scene.h - the moving test picture of a camera without a still picture.
#ifndef USBCAMSDK_TEST_SCENE_H
#define USBCAMSDK_TEST_SCENE_H

#include <chrono>
#include <string>

#include "base/frame.h"

namespace usbcam {

// The eight colour bars across the upper three quarters of the scene, left to right.
inline constexpr Rgb kColourBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// Draws the test scene into a frame: colour bars over the upper three quarters, a grey ramp
// below them, a box that moves with time, and a text line with the label, the frame counter
// and the wall-clock time. The upper tenth of the bars is never covered. Pure drawing; any
// thread.
void drawTestScene(Frame &frame, double seconds, std::uint64_t frameIndex, const std::string &label,
                   std::chrono::system_clock::time_point wallClock);

}  // namespace usbcam

#endif
