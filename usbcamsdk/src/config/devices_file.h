// devices_file.h - the set of virtual cameras a process starts with.
#ifndef USBCAMSDK_DEVICES_FILE_H
#define USBCAMSDK_DEVICES_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/file_paths.h"  // kFileFormatReference
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Environment variable naming the devices file.
inline constexpr const char *kDevicesFileVariable = "USBCAMSIM_DEVICES";

// The cameras of a devices file, or why the file is not usable: USB_ERROR_DEVICES_FILE with
// a message such as "usbcamsdk: devices.json:7: cameras[0].vid: ...".
using DevicesFileResult = Result<std::vector<usbsim::CameraSpec>>;

// Reads and checks the devices file at path. Relative picture paths are taken relative to the
// file's directory. Never throws for a bad file. Any thread.
DevicesFileResult readDevicesFile(const std::string &path);

// The starting camera set of this process: the devices file named by USBCAMSIM_DEVICES when
// the variable is set and not empty, else the single default camera.
DevicesFileResult startingCameras();

// Largest devices file or camera file.
inline constexpr std::size_t kMaxDescriptionFileBytes = 1024 * 1024;

// Directory part of a path ("" for a bare file name).
std::string directoryOf(const std::string &path);

}  // namespace usbcam

#endif
