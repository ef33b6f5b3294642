// WindowShot.h - what a Win32 window shows, for the tests that draw into windows (the SDK's GDI
// preview, the component's live preview, fc-collect.exe's preview window): the client area read
// back with BitBlt, where the picture is in it, and how many of the virtual camera's colour
// bars it shows. Windows build only; any thread that may draw on the window's desktop.
#ifndef TESTS_SUPPORT_WINDOWS_WINDOWSHOT_H
#define TESTS_SUPPORT_WINDOWS_WINDOWSHOT_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace fctest {

// A window's client area as 0xRRGGBB, top row first.
struct WindowShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int channel(int x, int y, int shift) const {
        return static_cast<int>(at(x, y) >> shift) & 0xFF;
    }
    int red(int x, int y) const { return channel(x, y, 16); }
    int blue(int x, int y) const { return channel(x, y, 0); }
    bool black(int x, int y) const {
        return red(x, y) < 30 && channel(x, y, 8) < 30 && blue(x, y) < 30;
    }
};

// A rectangle of a shot.
struct ShotArea {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's whole client area.
WindowShot grabClientArea(HWND window);

// Where the picture is: the box around every pixel that is not black (the presenters keep the
// frame's aspect ratio with black bars around it); empty when all is black.
ShotArea pictureArea(const WindowShot &shot);

// How many of the test scene's eight colour bars are seen across row y of area.
int colourBarsShownAt(const WindowShot &shot, const ShotArea &area, int y);

// How many of the eight colour bars are seen in the top rows of the picture.
int colourBarsShown(const WindowShot &shot);

}  // namespace fctest

#endif  // TESTS_SUPPORT_WINDOWS_WINDOWSHOT_H
