// process_listing.cpp - encoding the answer to `usbcam-sim list`.
#include "hotplug/process_listing.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "hotplug/inbox_names.h"
#include "platform/process.h"

namespace usbcam {

using nlohmann::json;

ProcessListing listingOfThisProcess(std::vector<usbsim::CameraSpec> cameras) {
    ProcessListing listing;
    listing.pid = thisProcessId();
    listing.program = thisProgramName();
    listing.cameras = std::move(cameras);
    return listing;
}

// Writes one line of JSON ending in a newline. Bytes that are not valid UTF-8, in a program name
// for instance, become U+FFFD; the default error handler would throw and no text would be
// returned.
std::string encodeListing(const ProcessListing &listing) {
    json cameras = json::array();
    for (const auto &camera : listing.cameras) {
        cameras.push_back({{"serialNumber", camera.serialNumber},
                           {"deviceName", camera.deviceName},
                           {"manufacturer", camera.manufacturer}});
    }
    const json object = {{"pid", listing.pid}, {"program", listing.program}, {"cameras", cameras}};
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<ProcessListing> decodeListing(const std::string &text) {
    const json object = json::parse(text, nullptr, false);
    // Parsing without exceptions marks bad text as discarded. The order matters: operator[] on a
    // const object needs the key to exist, so contains() comes first.
    if (object.is_discarded() || !object.is_object() || !object.contains("cameras") ||
        !object["cameras"].is_array()) {
        return std::nullopt;
    }
    ProcessListing listing;
    // A missing key takes the default given here, so a listing without "pid" still decodes, with
    // pid 0.
    listing.pid = object.value("pid", 0L);
    listing.program = object.value("program", std::string());
    for (const json &entry : object["cameras"]) {
        // One entry that is no object rejects the whole listing; value() would throw on it.
        if (!entry.is_object()) return std::nullopt;
        usbsim::CameraSpec camera;
        camera.serialNumber = entry.value("serialNumber", std::string());
        camera.deviceName = entry.value("deviceName", std::string());
        camera.manufacturer = entry.value("manufacturer", std::string());
        listing.cameras.push_back(std::move(camera));
    }
    return listing;
}

std::string newQueryFileName() {
    static std::atomic<unsigned> sequence{0};
    return newExchangeFileName("ask", sequence);
}

// The prefix must start the name, so a reply "done-ask-…" is not taken for a query.
bool isQueryFileName(const std::string &name) { return isExchangeFileName(name, "ask"); }

}  // namespace usbcam
