/*
 * Connects to the X server and returns from the constructor once the window is mapped, or with a
 * null display that the destructor checks.
 */
#include "BenchWindow.h"

#include <chrono>
#include <thread>

namespace fcbench {

BenchWindow::BenchWindow(std::uint32_t width, std::uint32_t height) {
    // The server may still be starting up.
    for (int attempt = 0; attempt < 50 && m_display == nullptr; ++attempt) {
        // Fifty tries 20 ms apart allow about a second.
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_display == nullptr) return;
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, width, height, 0,
                                   0, BlackPixel(m_display, screen));
    // Selected before mapping, because without this mask no MapNotify arrives and the loop below
    // would not end.
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    for (XEvent event;;) {
        XNextEvent(m_display, &event);
        if (event.type == MapNotify) break;
    }
}

BenchWindow::~BenchWindow() {
    if (m_display == nullptr) return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

}  // namespace fcbench
