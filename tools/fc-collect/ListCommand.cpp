// ListCommand.cpp - `fc-collect list`.
#include <iostream>

#include "CameraOutput.h"
#include "Commands.h"
#include "LibrarySession.h"
#include "ToolError.h"

namespace fccollect {

int runList(const ListOptions &options) {
    std::vector<FaceCollection::USBDeviceInfo> cameras;
    {
        LibrarySession session(nullptr, nullptr, nullptr, nullptr);
        cameras = session.cameras();
    }
    if (cameras.empty()) throw ToolError("no camera is attached");
    std::cout << (options.json ? camerasAsJson(cameras) : camerasAsTable(cameras));
    return 0;
}

}  // namespace fccollect
