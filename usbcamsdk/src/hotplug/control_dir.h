// control_dir.h - the directory through which usbcam-sim reaches running SDK processes.
#ifndef USBCAMSDK_CONTROL_DIR_H
#define USBCAMSDK_CONTROL_DIR_H

#include <string>

#include "base/status.h"

namespace usbcam {

// Environment variable naming the control directory.
inline constexpr const char *kControlDirVariable = "USBCAMSIM_CONTROL_DIR";

// $USBCAMSIM_CONTROL_DIR when set and not empty, else the system's default
// (${XDG_RUNTIME_DIR:-/tmp}/usbcamsim-<uid>; Windows: %TEMP%\usbcamsim).
std::string controlDirectoryPath();

// Makes the control directory (private to the user) when it is missing and checks that it is a
// real directory owned by this user that nobody else can write to. The failure says why.
Status prepareControlDirectory(const std::string &path);

}  // namespace usbcam

#endif
