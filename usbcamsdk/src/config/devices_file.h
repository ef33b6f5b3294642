// devices_file.h - the set of virtual cameras a process starts with.
#ifndef USBCAMSDK_DEVICES_FILE_H
#define USBCAMSDK_DEVICES_FILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Environment variable naming the devices file.
inline constexpr const char *kDevicesFileVariable = "USBCAMSIM_DEVICES";

// Where a user reads the format of devices files and camera files, for messages about them.
#ifdef _WIN32
inline constexpr const char *kFileFormatReference =
    "the \"Devices file\" part of usbcamsdk\\README.md";
#else
inline constexpr const char *kFileFormatReference = "usbcamsdk-devices(5)";
#endif

// Cameras read from a devices file, or the message saying why the file is not usable.
struct DevicesFileResult {
    std::vector<usbsim::CameraSpec> cameras;
    std::optional<std::string> error;  // "usbcamsdk: devices.json:7: cameras[0].vid: ..."
};

// Reads and checks the devices file at path. Relative picture paths are taken relative to the
// file's directory. Never throws for a bad file. Any thread.
DevicesFileResult readDevicesFile(const std::string &path);

// The starting camera set of this process: the devices file named by USBCAMSIM_DEVICES when
// the variable is set and not empty, else the single default camera.
DevicesFileResult startingCameras();

// Largest file the SDK reads: still pictures and hot-plug requests.
inline constexpr std::size_t kMaxInputFileBytes = 16 * 1024 * 1024;
// Largest devices file or camera file.
inline constexpr std::size_t kMaxDescriptionFileBytes = 1024 * 1024;

// Reads a whole regular file of at most maxBytes into text, opened without blocking; false
// (with errno set: EINVAL for anything but a regular file, EFBIG for a larger one) when it
// cannot be read. Links are followed: the paths come from the user's own settings.
bool readWholeFile(const std::string &path, std::string &text,
                   std::size_t maxBytes = kMaxInputFileBytes);

// Directory part of a path ("" for a bare file name).
std::string directoryOf(const std::string &path);

}  // namespace usbcam

#endif
