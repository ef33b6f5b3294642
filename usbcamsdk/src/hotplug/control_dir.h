// control_dir.h - the directory through which usbcam-sim reaches running SDK processes.
#ifndef USBCAMSDK_CONTROL_DIR_H
#define USBCAMSDK_CONTROL_DIR_H

#include <string>

namespace usbcam {

// Environment variable naming the control directory.
inline constexpr const char *kControlDirVariable = "USBCAMSIM_CONTROL_DIR";

// $USBCAMSIM_CONTROL_DIR when set and not empty, else ${XDG_RUNTIME_DIR:-/tmp}/usbcamsim-<uid>.
std::string controlDirectoryPath();

// Makes the control directory (mode 0700) when it is missing and checks that it is a real
// directory owned by this user that nobody else can write to. Returns an empty string on
// success, else the reason.
std::string prepareControlDirectory(const std::string &path);

// Writes content to directory/name so that readers see the whole file or none of it: a
// temporary file in the same directory, then rename. Returns "" on success, else the reason.
std::string writeFileAtomically(const std::string &directory, const std::string &name,
                                const std::string &content);

}  // namespace usbcam

#endif
