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

// A rectangle of a frame in pixels, already clipped to it.
struct SceneRect {
    long x = 0;
    long y = 0;
    long w = 0;
    long h = 0;
};

// What drawTestSceneOverlay drew: the box and the strip behind the text line.
struct SceneOverlay {
    SceneRect box;
    SceneRect strip;
};

// The test scene: colour bars over the upper three quarters, a grey ramp below them, a box
// that moves with time, and a text line with the label, the frame counter and the wall-clock
// time. The upper tenth of the bars is never covered. Pure drawing; any thread.
//
// The scene in two parts, so that what does not move is drawn once per frame size:
// drawTestSceneBackground draws the bars and the ramp (the whole frame);
// drawTestSceneOverlay draws the box and the text line over them, using text as working
// storage (kept by the caller between frames, so that no frame allocates).
void drawTestSceneBackground(Frame &frame);
SceneOverlay drawTestSceneOverlay(Frame &frame, double seconds, std::uint64_t frameIndex,
                                  const std::string &label,
                                  std::chrono::system_clock::time_point wallClock,
                                  std::string &text);

// Both parts into one frame.
void drawTestScene(Frame &frame, double seconds, std::uint64_t frameIndex, const std::string &label,
                   std::chrono::system_clock::time_point wallClock);

}  // namespace usbcam

#endif
