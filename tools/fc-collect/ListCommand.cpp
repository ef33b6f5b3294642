// ListCommand.cpp - `fc-collect list`.
#include <usbcamsdk/SimControl.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "CameraModes.h"
#include "CameraOutput.h"
#include "Commands.h"
#include "LibrarySession.h"
#include "TerminalText.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// "30, 25, 15".
std::string ratesText(const std::vector<unsigned int> &rates) {
    std::string text;
    // The separator depends on whether text is still empty, so the first rate gets none: 30, 25
    // and 15 become "30, 25, 15". An empty list gives "none".
    for (const unsigned int rate : rates) text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text.empty() ? "none" : text;
}

// The modes of each camera, below the table:
// "DESK-0001 modes:" then "  MJPEG 1280x720 at 30, 25, 15 fps (a collection uses this one)".
std::string modesAsText(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                        const std::vector<std::vector<CameraMode>> &modes) {
    std::string text;
    for (size_t i = 0; i < cameras.size(); ++i) {
        text += "\n" + terminalSafe(cameras[i].strDevSn) + " modes:\n";
        // An index into modes[i], or nothing when no mode fits. Comparing an empty optional with m
        // is false for every m, so in that case no line is marked.
        const std::optional<size_t> used = collectionMode(modes[i], cameras[i].strDevName);
        for (size_t m = 0; m < modes[i].size(); ++m) {
            const CameraMode &mode = modes[i][m];
            text += "  " + formatName(mode.format) + " " + std::to_string(mode.width) + "x" +
                    std::to_string(mode.height) + " at " + ratesText(mode.frameRates) + " fps" +
                    (used == m ? " (a collection uses this one)" : "") + "\n";
        }
        if (modes[i].empty()) text += "  none\n";
    }
    return text;
}

// The camera list's JSON with a "modes" array in each camera.
std::string modesAsJson(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                        const std::vector<std::vector<CameraMode>> &modes,
                        const std::vector<std::string> &deviceNodes) {
    // The plain list's JSON is parsed and extended, so both forms of the output share the same
    // camera fields. The loop below relies on its "cameras" array having the order of the cameras
    // vector.
    nlohmann::json document = nlohmann::json::parse(camerasAsJson(cameras, deviceNodes));
    for (size_t i = 0; i < cameras.size(); ++i) {
        const std::optional<size_t> used = collectionMode(modes[i], cameras[i].strDevName);
        // Made an array explicitly, so that a camera without modes gets [] and not null.
        nlohmann::json list = nlohmann::json::array();
        for (size_t m = 0; m < modes[i].size(); ++m) {
            const CameraMode &mode = modes[i][m];
            list.push_back({{"format", formatName(mode.format)},
                            {"formatCode", mode.format},
                            {"width", mode.width},
                            {"height", mode.height},
                            {"frameRates", mode.frameRates},
                            {"usedByCollection", used == m}});
        }
        document["cameras"][i]["modes"] = list;
    }
    // Strings from a device may not be valid UTF-8, on which dump throws by default; the replace
    // handler puts a replacement character there instead.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace

int runList(const ListOptions &options) {
    // These three are declared outside the try block because they outlive the session and are
    // printed after it. They run in parallel: entry i of each belongs to camera i, except that
    // modes stays empty unless it was asked for.
    std::vector<FaceCollection::USBDeviceInfo> cameras;
    std::vector<std::vector<CameraMode>> modes;
    std::vector<std::string> deviceNodes;  // "" for a virtual camera
    try {
        // Listing takes no pictures, so there are no callbacks, user pointer or window. The
        // session ends with the try block: the library is shut down before any list is printed,
        // and before the handler runs when a call fails.
        LibrarySession session(nullptr, nullptr, nullptr, nullptr);
        cameras = session.cameras();
        for (const auto &camera : cameras)
            deviceNodes.push_back(usbsim::deviceNode(camera.strDevSn));
        if (options.modes) {
            // Asked while the session is still alive, in the order of cameras, since the printing
            // functions match the two by index.
            for (const auto &camera : cameras) modes.push_back(cameraModes(camera.strDevSn));
        }
    } catch (const ToolError &error) {
        // A script reading the JSON gets a document also now, with the reason in it.
        if (options.json) {
            const nlohmann::json document = {{"cameras", nlohmann::json::array()},
                                             {"error", failureLine(error)}};
            std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                      << std::endl;
        }
        // Rethrown after the JSON as well, so the caller still sees the failure and the document
        // does not pass for a successful run.
        throw;
    }
    // JSON is chosen before the test for an empty list, so a script gets a document even with no
    // camera attached.
    if (options.json) {
        std::cout << (options.modes ? modesAsJson(cameras, modes, deviceNodes)
                                    : camerasAsJson(cameras, deviceNodes));
    } else if (cameras.empty()) {
        // Goes to stderr, which leaves stdout empty for a program that reads the table. Having no
        // camera is not a failure: the status is still 0.
        std::cerr << "fc-collect: no camera is attached\n";
    } else {
        std::cout << camerasAsTable(cameras, deviceNodes);
        if (options.modes) std::cout << modesAsText(cameras, modes);
    }
    return 0;
}

}  // namespace fccollect
