// camera_spec_json.h - virtual camera descriptions to and from JSON.
#ifndef USBCAMSDK_CAMERA_SPEC_JSON_H
#define USBCAMSDK_CAMERA_SPEC_JSON_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// Why a JSON text does not describe valid cameras: the line (1-based), the field path
// ("cameras[0].vid", empty for a syntax error) and what is wrong.
struct SpecError {
    int line = 1;
    std::string field;
    std::string message;

    // "<source>:<line>: <field>: <message>", the form printed for people.
    std::string describe(const std::string &source) const;
};

// Result of parsing: either the cameras or the first fault found.
struct ParsedCameras {
    std::vector<usbsim::CameraSpec> cameras;
    std::optional<SpecError> error;
};

// Deepest nesting of objects and arrays accepted in any JSON text of the SDK; a camera
// description needs four levels.
inline constexpr int kMaxJsonNesting = 32;

// A fault when text nests objects and arrays deeper than kMaxJsonNesting (on the line where it
// goes too deep), else nothing. One linear pass, meant to run before any parser sees the text.
std::optional<SpecError> jsonNestingFault(const std::string &text);

// Parses a devices file text: {"cameras":[{...}, ...]}. Relative picture paths are taken
// relative to baseDirectory. Serial numbers must be unique. Pure function; any thread.
ParsedCameras parseDevicesText(const std::string &text, const std::string &baseDirectory);

// Parses the text of a single camera object (one entry of the devices file).
ParsedCameras parseCameraText(const std::string &text, const std::string &baseDirectory);

// Converts a camera back to the JSON object that parseCameraText accepts.
nlohmann::json cameraToJson(const usbsim::CameraSpec &camera);

// Reads a camera object that sits inside a larger JSON value already parsed (a hot-plug
// request). Errors carry line 1 and the field path below fieldPrefix.
ParsedCameras cameraFromJson(const nlohmann::json &value, const std::string &fieldPrefix);

}  // namespace usbcam

#endif
