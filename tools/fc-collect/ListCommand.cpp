// ListCommand.cpp - `fc-collect list`.
#include <iostream>
#include <nlohmann/json.hpp>

#include "CameraOutput.h"
#include "Commands.h"
#include "LibrarySession.h"
#include "ToolError.h"

namespace fccollect {

int runList(const ListOptions &options) {
    std::vector<FaceCollection::USBDeviceInfo> cameras;
    try {
        LibrarySession session(nullptr, nullptr, nullptr, nullptr);
        cameras = session.cameras();
    } catch (const ToolError &error) {
        // A script reading the JSON gets a document also now, with the reason in it.
        if (options.json) {
            const nlohmann::json document = {{"cameras", nlohmann::json::array()},
                                             {"error", failureLine(error)}};
            std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                      << std::endl;
        }
        throw;
    }
    if (options.json) {
        std::cout << camerasAsJson(cameras);
    } else if (cameras.empty()) {
        std::cerr << "fc-collect: no camera is attached\n";
    } else {
        std::cout << camerasAsTable(cameras);
    }
    return 0;
}

}  // namespace fccollect
