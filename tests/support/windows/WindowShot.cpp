// WindowShot.cpp - reading a window back with BitBlt, and the test scene's colour bars in it.
#include "support/windows/WindowShot.h"

#include <algorithm>
#include <cstdlib>

namespace fctest {

WindowShot grabClientArea(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    WindowShot shot;
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    shot.width = client.right;
    shot.height = client.bottom;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    if (shot.pixels.empty()) return shot;
    HDC windowDc = ::GetDC(window);
    HDC memoryDc = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    // A negative height makes the bitmap top-down, so its rows come in the same order as those of
    // shot.pixels.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memoryDc, bitmap);
    ::BitBlt(memoryDc, 0, 0, shot.width, shot.height, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto *source = static_cast<const std::uint32_t *>(bits);
    // Rows of 32-bit pixels have no padding, so one index serves both buffers. The mask clears the
    // unused top byte. The bits belong to the bitmap and must be copied before it is deleted.
    for (size_t i = 0; i < shot.pixels.size(); ++i) shot.pixels[i] = source[i] & 0xFFFFFF;
    ::SelectObject(memoryDc, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memoryDc);
    ::ReleaseDC(window, windowDc);
    return shot;
}

ShotArea pictureArea(const WindowShot &shot) {
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // A pixel counts once any channel reaches 64: 0x400000 does, 0x3F3F3F does not. A
            // single such pixel at 5,3 gives the area 5,3,1,1.
            if ((shot.at(x, y) & 0xC0C0C0) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? ShotArea{} : ShotArea{left, top, right - left + 1, bottom - top + 1};
}

int colourBarsShownAt(const WindowShot &shot, const ShotArea &area, int y) {
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    if (area.w == 0 || y < 0 || y >= shot.height) return 0;
    int shown = 0;
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each eighth: with area.x 0 and width 640, bar 0 is read at 40 and
        // bar 7 at 600.
        const int x = area.x + (2 * bar + 1) * area.w / 16;
        const int rgb[3] = {shot.red(x, y), shot.channel(x, y, 8), shot.blue(x, y)};
        bool close = true;
        // Each channel may be off by at most 39, so 216 still passes for 255.
        for (int c = 0; c < 3; ++c) close = close && std::abs(rgb[c] - kBars[bar][c]) < 40;
        shown += close ? 1 : 0;
    }
    return shown;
}

int colourBarsShown(const WindowShot &shot) {
    const ShotArea area = pictureArea(shot);
    // Reads a twentieth of the way down, 24 rows for a height of 480. An empty area has width 0
    // and yields 0.
    return colourBarsShownAt(shot, area, area.y + area.h / 20);
}

}  // namespace fctest
