// x11_includes.h - the X11 headers the SDK draws with, without Xlib's `Status` macro.
//
// Xlib does `#define Status int`, which would turn every later mention of the SDK's own
// failure type (usbcam::Status, base/status.h) into `int`. The rule that keeps the two apart:
// - SDK code gets the X11 headers only through this header, never <X11/...> directly; an
//   X11 header the SDK needs beside these is added here, before the #undef.
// - Only the X11 parts of the preview (x11_*.h and x11_*.cpp) include it, and an x11_*.h
//   header includes it before any other header, so that a file that included <X11/Xlib.h>
//   itself (a test, a tool, a benchmark) has the macro undone before base/status.h is read.
// - Code outside the SDK that uses Xlib and SDK headers in one file either includes this
//   header in place of <X11/Xlib.h> (the benchmarks) or includes Xlib after every SDK header
//   (the tests).
// - After it, `Status` always means usbcam::Status. Xlib's own status returns (a nonzero
//   int for success) are taken as `int`.
#ifndef USBCAMSDK_X11_INCLUDES_H
#define USBCAMSDK_X11_INCLUDES_H

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

#undef Status

#endif  // USBCAMSDK_X11_INCLUDES_H
