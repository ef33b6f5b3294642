// BenchWindow.h - a mapped top-level window of a benchmark's own, on a connection of its own.
#ifndef FC_BENCH_BENCHWINDOW_H
#define FC_BENCH_BENCHWINDOW_H

// clang-format off
// Xlib without its Status macro: the benchmarks include SDK headers after this one.
#include "preview/x11_includes.h"
// clang-format on

#include <cstdint>

namespace fcbench {

// Opens $DISPLAY (waiting a little for a server that is still starting), makes a window of
// that size and waits until it is mapped. display() is null when there is no server.
class BenchWindow {
  public:
    BenchWindow(std::uint32_t width, std::uint32_t height);
    ~BenchWindow();
    BenchWindow(const BenchWindow &) = delete;
    BenchWindow &operator=(const BenchWindow &) = delete;

    Display *display() const { return m_display; }
    Window window() const { return m_window; }

  private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

}  // namespace fcbench

#endif  // FC_BENCH_BENCHWINDOW_H
