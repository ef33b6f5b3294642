// process.h - what the SDK asks the system about its own process: its id, its program's name,
// a path handed in by its caller or its environment, and where the control directory goes when
// none is named.
//
// POSIX: platform/posix/process.cpp; Windows: platform/windows/process.cpp. Any thread.
#ifndef USBCAMSDK_PLATFORM_PROCESS_H
#define USBCAMSDK_PLATFORM_PROCESS_H

#include <string>

namespace usbcam {

// The id of this process, as inbox and request names carry it.
long thisProcessId();

// The short name of this process's program (its file name without directories; on Windows
// without ".exe" too).
std::string thisProgramName();

// A path that the SDK's caller hands over as char* (USB_SetLogToFile's directory, USB_Capture's
// file) in the SDK's own form, UTF-8 on Windows: there a caller's char* path is in the active
// code page, as the ANSI calls read it. Empty when it is not valid text of that code page.
// POSIX: the bytes as they are.
std::string callerPath(const char *path);

// The environment variable name (ASCII) as a path in the SDK's form (Windows: read in UTF-16);
// empty when it is not set.
std::string environmentPath(const char *name);

// The control directory when the environment names none: ${XDG_RUNTIME_DIR:-/tmp}/usbcamsim-<uid>
// (Windows: %TEMP%\usbcamsim).
std::string defaultControlDirectory();

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_PROCESS_H
