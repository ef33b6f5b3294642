// CameraOutput.h - the camera list as a text table or as JSON.
#ifndef FC_COLLECT_CAMERAOUTPUT_H
#define FC_COLLECT_CAMERAOUTPUT_H

#include <FaceCollection/FaceCollection.h>

#include <string>
#include <vector>

namespace fccollect {

// A table with a header line and one line per camera, columns padded to fit, each line ending
// in '\n'; control characters in the cameras' texts are escaped (TerminalText.h). Pure: any
// thread. deviceNodes, one per camera when given ("" for a virtual one), adds a column
// DEVICE NODE when one is not empty.
std::string camerasAsTable(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                           const std::vector<std::string> &deviceNodes = {});

// {"cameras":[{"manufacturer":..,"deviceName":..,"serialNumber":..,"deviceType":1},..]},
// indented, ending in '\n'. Text that is not valid UTF-8 is replaced, not refused. A camera
// with a device node in deviceNodes also has "deviceNode". Pure.
std::string camerasAsJson(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                          const std::vector<std::string> &deviceNodes = {});

// The serial numbers, comma-separated and terminal-safe, or "none" for an empty list. Pure.
std::string serialNumbers(const std::vector<FaceCollection::USBDeviceInfo> &cameras);

}  // namespace fccollect

#endif
