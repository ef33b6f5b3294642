// CameraModes.h - the video modes of an attached camera, asked of the camera SDK directly
// (the library does not tell them), and which of them a collection uses.
#ifndef FC_COLLECT_CAMERAMODES_H
#define FC_COLLECT_CAMERAMODES_H

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace fccollect {

// One video mode as the camera lists it.
struct CameraMode {
    int format = 0;  // 101 MJPEG, 102 YUY2
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<unsigned int> frameRates;
};

// The modes of the attached camera with this serial number, in the order the camera SDK lists
// them (with $USBCAMSDK_MODE, the preferred ones first): a login of its own beside the
// library's, the capability query, the logout. Needs the library started (USB_Init done).
// Throws ToolError when the camera cannot be asked. Main thread.
std::vector<CameraMode> cameraModes(const std::string &serialNumber);

// The index of the mode that a collection from this camera uses: the library's default mode
// for the device name (MJPEG 1280x720 at 25, YUY2 576x720 for a "UVC Camera") when the
// camera accepts it, else the first listed one; none for a camera without modes. Pure.
std::optional<size_t> collectionMode(const std::vector<CameraMode> &modes,
                                     const std::string &deviceName);

// Asks the camera SDK to offer the requested mode first ($USBCAMSDK_MODE, read by the SDK):
// a camera that has it then lists it first and accepts only it, so that the library's
// collection, which falls back to the first listed mode, uses it. Before the library starts.
void preferMode(const ModeRequest &request);

// Whether a mode matches the request. Pure.
bool matches(const CameraMode &mode, const ModeRequest &request);

// "MJPEG", "YUY2", or the code as a number. Pure.
std::string formatName(int format);

// "1920x1080, 1280x720" - the distinct sizes, in the listed order. Pure.
std::string sizesText(const std::vector<CameraMode> &modes);

}  // namespace fccollect

#endif
