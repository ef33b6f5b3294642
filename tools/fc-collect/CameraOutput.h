// CameraOutput.h - the camera list as a text table or as JSON.
#ifndef FC_COLLECT_CAMERAOUTPUT_H
#define FC_COLLECT_CAMERAOUTPUT_H

#include <FaceCollection/FaceCollection.h>

#include <string>
#include <vector>

namespace fccollect {

// A table with a header line and one line per camera, columns padded to fit, each line ending
// in '\n'; control characters in the cameras' texts are escaped (TerminalText.h). Pure: any
// thread.
std::string camerasAsTable(const std::vector<FaceCollection::USBDeviceInfo> &cameras);

// {"cameras":[{"manufacturer":..,"deviceName":..,"serialNumber":..,"deviceType":1},..]},
// indented, ending in '\n'. Text that is not valid UTF-8 is replaced, not refused. Pure.
std::string camerasAsJson(const std::vector<FaceCollection::USBDeviceInfo> &cameras);

// The serial numbers, comma-separated and terminal-safe, or "none" for an empty list. Pure.
std::string serialNumbers(const std::vector<FaceCollection::USBDeviceInfo> &cameras);

}  // namespace fccollect

#endif
