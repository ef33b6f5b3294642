// XvfbScreen.h - a private X server and screenshots of its windows, for preview tests.
//
// XvfbServer starts Xvfb on a display number that Xvfb picks itself and kills it when it is
// destroyed. grabWindow reads a window's pixels back as RGB; colourBarsShown tells how many
// of the virtual camera's eight colour bars the top band of a screenshot shows. Used on the
// test's thread only.
#ifndef TESTS_SUPPORT_XVFBSCREEN_H
#define TESTS_SUPPORT_XVFBSCREEN_H

#include <sys/types.h>

#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with gtest; keep Xlib out of this header.
typedef struct _XDisplay Display;
typedef unsigned long XWindowId;

namespace xtest {

// True when /usr/bin/Xvfb can be run.
bool xvfbInstalled();

class XvfbServer {
  public:
    // Starts the server with one screen of that size and depth, and the further arguments
    // (for instance {"-extension", "MIT-SHM"} or {"-listen", "tcp"}); display() is empty when
    // it could not start.
    explicit XvfbServer(const std::string &screen = "1024x768x24",
                        const std::vector<std::string> &arguments = {});
    ~XvfbServer();  // kills it (resumed first when it was suspended)
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    const std::string &display() const { return m_display; }  // ":N"

    // Suspends the server (SIGSTOP): it keeps its connections but answers nothing, until
    // resume() (SIGCONT).
    void suspend();
    void resume();

  private:
    pid_t m_pid = -1;
    bool m_suspended = false;
    std::string m_display;
};

// A window's pixels, RGB, row by row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// Reads width x height pixels of the window; an empty screenshot when that fails.
Screenshot grabWindow(Display *display, XWindowId window, int width, int height);
// Writes the screenshot as a binary PPM file.
void savePpm(const Screenshot &shot, const std::string &path);
// Where the picture lies in a screenshot: the smallest rectangle that holds every pixel
// brighter than black (the preview keeps the frame's aspect ratio and fills the rest of the
// window black). Empty (w == 0) when the screenshot is black.
struct PictureArea {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
PictureArea pictureArea(const Screenshot &shot);

// How many of the eight colour bars (white, yellow, cyan, green, magenta, red, blue, black)
// the top band of the picture area shows, left to right.
int colourBarsShown(const Screenshot &shot);
// Grabs until all eight bars show, for at most about five seconds; returns the last grab.
Screenshot waitForColourBars(Display *display, XWindowId window, int width, int height);

}  // namespace xtest

#endif  // TESTS_SUPPORT_XVFBSCREEN_H
