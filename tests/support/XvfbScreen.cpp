/*
 * Runs a private Xvfb process and judges what a window on it shows. The constructor learns the
 * display number through a pipe, and the destructor stops and reaps the process. Screenshots pass
 * from grabWindow to pictureArea, which finds the lit rectangle, and on to colourBarsShown, which
 * samples eight points in it; waitForColourBars repeats that until all match.
 */
#include "XvfbScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char **environ;

namespace xtest {

bool xvfbInstalled() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

XvfbServer::XvfbServer(const std::string &screen, const std::vector<std::string> &arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // With -displayfd Xvfb writes its chosen number and a newline to the pipe's write end, which
    // it inherits under the same descriptor number.
    std::vector<const char *> argv = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-nolisten",
                                      "tcp",           "-screen",    "0",        screen.c_str()};
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char **>(argv.data()),
                    environ) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With the parent's write end closed, a server that exits early gives end of file instead of
    // blocking the read, and the display stays empty.
    std::string number;
    char c = 0;
    while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (m_pid > 0) {
        // A stopped process does not act on SIGTERM until it is continued, so waitpid would block.
        resume();
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

void XvfbServer::suspend() {
    if (m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0) m_suspended = true;
}

void XvfbServer::resume() {
    if (m_pid > 0 && m_suspended) ::kill(m_pid, SIGCONT);
    m_suspended = false;
}

Screenshot grabWindow(Display *display, XWindowId window, int width, int height) {
    Screenshot shot;
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char *out = &shot.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The shifts expect eight-bit channels with red at bit 16, green at 8 and blue at 0:
            // 0xFF8040 gives 255, 128, 64.
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shot;
}

void savePpm(const Screenshot &shot, const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(shot.rgb.data()),
              static_cast<std::streamsize>(shot.rgb.size()));
}

PictureArea pictureArea(const Screenshot &shot) {
    // The bounds start inside out, so right stays -1 when no pixel passes the threshold.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char *p = shot.at(x, y);
            if (p[0] > 40 || p[1] > 40 || p[2] > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) return PictureArea{};
    return PictureArea{left, top, right - left + 1, bottom - top + 1};
}

int colourBarsShown(const Screenshot &shot) {
    static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    const PictureArea area = pictureArea(shot);
    if (area.w == 0) return 0;
    int shown = 0;
    const int y = area.y + area.h / 20;
    for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each eighth: with area.w 640 the offsets are 40, 120 and so on to
        // 600. The last bar is black, so pictureArea reaches its right edge only when something
        // brighter lies there in another row.
        const unsigned char *p = shot.at(area.x + (2 * bar + 1) * area.w / 16, y);
        bool close = true;
        // A channel may differ by up to 39, so 216 still counts as 255.
        for (int c = 0; c < 3; ++c) close = close && std::abs(p[c] - kBars[bar][c]) < 40;
        shown += close ? 1 : 0;
    }
    return shown;
}

Screenshot waitForColourBars(Display *display, XWindowId window, int width, int height) {
    Screenshot shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        shot = grabWindow(display, window, width, height);
        // A failed grab is an empty screenshot, which counts 0 bars and is simply tried again.
        if (colourBarsShown(shot) == 8) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return shot;
}

}  // namespace xtest
