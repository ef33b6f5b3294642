// test_scene.cpp - drawing the test scene.
#include "sources/virtual/test_scene.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "sources/virtual/font5x7.h"

namespace usbcam {

namespace {

// Position in [0, span] moving back and forth once every period seconds.
long bounce(double seconds, double period, long span) {
    if (span <= 0) return 0;
    const double phase = std::fmod(seconds / period, 1.0);
    const double triangle = phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
    return static_cast<long>(triangle * static_cast<double>(span));
}

std::string clockText(std::chrono::system_clock::time_point wallClock) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wallClock);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(wallClock.time_since_epoch())
            .count() %
        1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min,
                  parts.tm_sec, static_cast<int>(millis));
    return text;
}

}  // namespace

void drawTestScene(Frame &frame, double seconds, std::uint64_t frameIndex, const std::string &label,
                   std::chrono::system_clock::time_point wallClock) {
    const long width = frame.width;
    const long height = frame.height;
    const long barsBottom = height * 3 / 4;
    for (int bar = 0; bar < 8; ++bar) {
        const long left = width * bar / 8;
        const long right = width * (bar + 1) / 8;
        fillRect(frame, left, 0, right - left, barsBottom, kColourBars[bar]);
    }
    for (long x = 0; x < width; ++x) {
        const auto grey = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
        fillRect(frame, x, barsBottom, 1, height - barsBottom, Rgb{grey, grey, grey});
    }

    const long side = std::max(4L, height / 6);
    const long boxTop = height * 15 / 100;
    const long boxX = bounce(seconds, 4.0, width - side);
    const long boxY = boxTop + bounce(seconds, 2.6, barsBottom - boxTop - side);
    fillRect(frame, boxX, boxY, side, side, Rgb{0, 0, 0});
    const long border = std::max(1L, side / 12);
    fillRect(frame, boxX + border, boxY + border, side - 2 * border, side - 2 * border,
             Rgb{255, 128, 0});

    const int scale = static_cast<int>(std::max(1L, height / 240));
    const std::string text = label + " #" + std::to_string(frameIndex) + " " + clockText(wallClock);
    const long stripHeight = (kGlyphHeight + 2) * scale;
    const long stripTop = height - stripHeight - scale;
    fillRect(frame, 0, stripTop, textWidth(text, scale) + 2 * scale, stripHeight, Rgb{0, 0, 0});
    drawText(frame, scale, stripTop + scale, scale, text, Rgb{255, 255, 255});
}

}  // namespace usbcam
