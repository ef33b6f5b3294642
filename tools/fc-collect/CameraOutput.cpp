// CameraOutput.cpp - formatting of the camera list.
#include "CameraOutput.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "TerminalText.h"

namespace fccollect {
namespace {

using Row = std::vector<std::string>;

// The table cells of one camera.
Row rowOf(const FaceCollection::USBDeviceInfo &camera) {
    // The cells must keep the order of the header titles in camerasAsTable. Texts are escaped
    // here, before the widths are measured, so the padding fits what is printed.
    return {terminalSafe(camera.strDevManufacturer), terminalSafe(camera.strDevName),
            terminalSafe(camera.strDevSn), std::to_string(camera.iDevType)};
}

bool anyNode(const std::vector<std::string> &deviceNodes) {
    return std::any_of(deviceNodes.begin(), deviceNodes.end(),
                       [](const std::string &node) { return !node.empty(); });
}

}  // namespace

std::string camerasAsTable(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                           const std::vector<std::string> &deviceNodes) {
    // Decided once for the whole table, so that the header and every row agree on having the extra
    // column.
    const bool nodes = anyNode(deviceNodes);
    std::vector<Row> rows{{"MANUFACTURER", "DEVICE NAME", "SERIAL NUMBER", "TYPE"}};
    if (nodes) rows.front().push_back("DEVICE NODE");
    for (size_t i = 0; i < cameras.size(); ++i) {
        rows.push_back(rowOf(cameras[i]));
        if (nodes)
            rows.back().push_back(i < deviceNodes.size() ? terminalSafe(deviceNodes[i]) : "");
    }
    // Taken after the header may have grown, so it is 4 or 5. Each row has that many cells,
    // because a camera beyond the end of deviceNodes gets an empty one; the loops below index rows
    // on that basis.
    const size_t kColumns = rows.front().size();

    std::vector<size_t> widths(kColumns);
    for (const auto &row : rows) {
        for (size_t column = 0; column < kColumns; ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::string table;
    for (const auto &row : rows) {
        std::string line;
        for (size_t column = 0; column < kColumns; ++column) {
            line += row[column];
            // Pads to the widest cell plus a gap of two: in a column 12 wide, a cell of 4 gets 10
            // spaces. The last column gets none.
            if (column + 1 < kColumns) line.append(widths[column] - row[column].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();  // an empty last cell
        table += line + '\n';
    }
    return table;
}

std::string camerasAsJson(const std::vector<FaceCollection::USBDeviceInfo> &cameras,
                          const std::vector<std::string> &deviceNodes) {
    // Created as an array explicitly, so that no cameras gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < cameras.size(); ++i) {
        const auto &camera = cameras[i];
        // The texts go in unescaped, unlike in the table, since dump escapes control characters
        // itself.
        list.push_back({{"manufacturer", camera.strDevManufacturer},
                        {"deviceName", camera.strDevName},
                        {"serialNumber", camera.strDevSn},
                        {"deviceType", camera.iDevType}});
        // The bounds check must come first, as deviceNodes may be shorter than cameras or empty.
        if (i < deviceNodes.size() && !deviceNodes[i].empty())
            list.back()["deviceNode"] = deviceNodes[i];
    }
    const nlohmann::json document = {{"cameras", list}};
    // With the default error handler, dump would throw on invalid UTF-8.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

std::string serialNumbers(const std::vector<FaceCollection::USBDeviceInfo> &cameras) {
    if (cameras.empty()) return "none";
    std::string text;
    for (const auto &camera : cameras) {
        if (!text.empty()) text += ", ";
        text += terminalSafe(camera.strDevSn);
    }
    return text;
}

}  // namespace fccollect
