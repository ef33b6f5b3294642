// CameraOutput.cpp - formatting of the camera list.
#include "CameraOutput.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "TerminalText.h"

namespace fccollect {
namespace {

constexpr size_t kColumns = 4;
using Row = std::array<std::string, kColumns>;

// The table cells of one camera.
Row rowOf(const FaceCollection::USBDeviceInfo &camera) {
    return {terminalSafe(camera.strDevManufacturer), terminalSafe(camera.strDevName),
            terminalSafe(camera.strDevSn), std::to_string(camera.iDevType)};
}

}  // namespace

std::string camerasAsTable(const std::vector<FaceCollection::USBDeviceInfo> &cameras) {
    std::vector<Row> rows{{"MANUFACTURER", "DEVICE NAME", "SERIAL NUMBER", "TYPE"}};
    for (const auto &camera : cameras) rows.push_back(rowOf(camera));

    std::array<size_t, kColumns> widths{};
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
            if (column + 1 < kColumns) line.append(widths[column] - row[column].size() + 2, ' ');
        }
        table += line + '\n';
    }
    return table;
}

std::string camerasAsJson(const std::vector<FaceCollection::USBDeviceInfo> &cameras) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &camera : cameras) {
        list.push_back({{"manufacturer", camera.strDevManufacturer},
                        {"deviceName", camera.strDevName},
                        {"serialNumber", camera.strDevSn},
                        {"deviceType", camera.iDevType}});
    }
    const nlohmann::json document = {{"cameras", list}};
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
