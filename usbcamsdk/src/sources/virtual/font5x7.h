// font5x7.h - a small built-in bitmap font for text drawn into frames.
#ifndef USBCAMSDK_FONT5X7_H
#define USBCAMSDK_FONT5X7_H

#include <string>

#include "base/frame.h"

namespace usbcam {

// Glyph cell of the font: 5x7 pixels plus one column of spacing.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// Draws text with its top-left corner at (x, y), each font pixel a scale x scale block,
// clipped to the frame. Letters are drawn upper case; characters without a glyph as '?'.
void drawText(Frame &frame, long x, long y, int scale, const std::string &text, Rgb colour);

// Width in pixels that drawText uses for text at scale.
long textWidth(const std::string &text, int scale);

}  // namespace usbcam

#endif
