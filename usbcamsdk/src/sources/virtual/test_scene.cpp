// test_scene.cpp - drawing the test scene.
#include "sources/virtual/test_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "sources/virtual/font5x7.h"

namespace usbcam {

namespace {

// Position in [0, span] moving back and forth once every period seconds.
long bounce(double seconds, double period, long span) {
    // A box as wide or as tall as its room leaves no span to move in; it then rests at 0 instead
    // of running to negative positions.
    if (span <= 0) return 0;
    const double phase = std::fmod(seconds / period, 1.0);
    // The first half of a period climbs from 0 to 1 and the second half falls back. With period 4,
    // both second 1 and second 3 give 0.5, the middle of the span.
    const double triangle = phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
    return static_cast<long>(triangle * static_cast<double>(span));
}

// Writes "HH:MM:SS.mmm" of the local time into text (at least 16 bytes).
void clockText(std::chrono::system_clock::time_point wallClock, char *text, std::size_t size) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wallClock);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(wallClock.time_since_epoch())
            .count() %
        1000;
    std::snprintf(text, size, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
}

// Cuts a rectangle down to the part inside the frame; one wholly outside gets size 0, never a
// negative one. FrameSource::render turns the result into raw byte offsets, so it must not reach
// past an edge: x 600 with w 100 in a 640 wide frame gives w 40.
SceneRect clipped(const Frame &frame, long x, long y, long w, long h) {
    const long x0 = std::max(0L, x);
    const long y0 = std::max(0L, y);
    const long x1 = std::min(static_cast<long>(frame.width), x + w);
    const long y1 = std::min(static_cast<long>(frame.height), y + h);
    return SceneRect{x0, y0, std::max(0L, x1 - x0), std::max(0L, y1 - y0)};
}

}  // namespace

void drawTestSceneBackground(Frame &frame) {
    const long width = frame.width;
    const long height = frame.height;
    const long barsBottom = height * 3 / 4;
    for (int bar = 0; bar < 8; ++bar) {
        // Multiplying before dividing makes neighbouring bars share an edge and the last one end
        // exactly at width. For width 100 the edges run 0, 12, 25 and so on to 87, 100.
        const long left = width * bar / 8;
        const long right = width * (bar + 1) / 8;
        fillRect(frame, left, 0, right - left, barsBottom, kColourBars[bar]);
    }
    for (long x = 0; x < width; ++x) {
        // Dividing by width - 1 lets the last column reach full 255; a frame one pixel wide would
        // divide by zero, hence the test.
        const auto grey = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
        fillRect(frame, x, barsBottom, 1, height - barsBottom, Rgb{grey, grey, grey});
    }
}

// Nothing here erases an earlier box or text, so frame must hold a fresh background on entry. The
// returned rectangles tell the caller which pixels were painted over it.
SceneOverlay drawTestSceneOverlay(Frame &frame, double seconds, std::uint64_t frameIndex,
                                  const std::string &label,
                                  std::chrono::system_clock::time_point wallClock,
                                  std::string &text) {
    const long width = frame.width;
    const long height = frame.height;
    const long barsBottom = height * 3 / 4;
    SceneOverlay drawn;

    const long side = std::max(4L, height / 6);
    const long boxTop = height * 15 / 100;
    // The two periods differ, so the box wanders instead of retracing one line. At 640x480 side is
    // 80, x runs 0 to 560 and y 72 to 280, which keeps the box within the bars.
    const long boxX = bounce(seconds, 4.0, width - side);
    const long boxY = boxTop + bounce(seconds, 2.6, barsBottom - boxTop - side);
    fillRect(frame, boxX, boxY, side, side, Rgb{0, 0, 0});
    const long border = std::max(1L, side / 12);
    fillRect(frame, boxX + border, boxY + border, side - 2 * border, side - 2 * border,
             Rgb{255, 128, 0});
    drawn.box = clipped(frame, boxX, boxY, side, side);

    const int scale = static_cast<int>(std::max(1L, height / 240));
    char counterAndClock[48];
    // At most 23 characters for a 20 digit counter, so at least 25 bytes remain for the clock,
    // which overwrites the terminator written here.
    const int used = std::snprintf(counterAndClock, sizeof counterAndClock, " #%llu ",
                                   static_cast<unsigned long long>(frameIndex));
    clockText(wallClock, counterAndClock + used,
              sizeof counterAndClock - static_cast<size_t>(used));
    text.assign(label);
    text.append(counterAndClock);
    // One scale of margin above and below the glyphs. For height 480 scale is 2, the strip 18 high
    // and its top at 460.
    const long stripHeight = (kGlyphHeight + 2) * scale;
    const long stripTop = height - stripHeight - scale;
    const long stripWidth = textWidth(text, scale) + 2 * scale;
    fillRect(frame, 0, stripTop, stripWidth, stripHeight, Rgb{0, 0, 0});
    drawText(frame, scale, stripTop + scale, scale, text, Rgb{255, 255, 255});
    // A long label can make the strip wider than the frame, so the reported rectangle is clipped
    // as well.
    drawn.strip = clipped(frame, 0, stripTop, stripWidth, stripHeight);
    return drawn;
}

void drawTestScene(Frame &frame, double seconds, std::uint64_t frameIndex, const std::string &label,
                   std::chrono::system_clock::time_point wallClock) {
    drawTestSceneBackground(frame);
    std::string text;
    drawTestSceneOverlay(frame, seconds, frameIndex, label, wallClock, text);
}

}  // namespace usbcam
