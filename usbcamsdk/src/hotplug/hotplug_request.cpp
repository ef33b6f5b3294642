// hotplug_request.cpp - encoding and decoding of hot-plug requests and replies.
#include "hotplug/hotplug_request.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "config/camera_spec_json.h"
#include "hotplug/inbox_names.h"

namespace usbcam {

using nlohmann::json;

// Writes only the field that belongs to the action, under the same keys that decodeRequest looks
// up: "camera" for a plug, "serialNumber" for an unplug.
std::string encodeRequest(const HotplugRequest &request) {
    json object;
    if (request.action == HotplugRequest::Action::Plug) {
        object = {{"action", "plug"}, {"camera", cameraToJson(request.camera)}};
    } else {
        object = {{"action", "unplug"}, {"serialNumber", request.serialNumber}};
    }
    return object.dump(2) + "\n";
}

Result<HotplugRequest> decodeRequest(const std::string &text) {
    const auto refused = [](const std::string &why) {
        return Status::failure(USB_ERROR_INVALID_PARAMETER, why);
    };
    // Only the message is passed on; the line number in the fault is dropped.
    if (auto deep = jsonNestingFault(text)) return refused(deep->message);
    // The false turns exceptions off: malformed text gives a discarded value, which the next test
    // catches.
    const json object = json::parse(text, nullptr, false);
    // The order counts: on a const json object, operator[] with an absent key is undefined, so
    // contains() must succeed before the lookup.
    if (object.is_discarded() || !object.is_object() || !object.contains("action") ||
        !object["action"].is_string()) {
        return refused("not a hot-plug request");
    }
    HotplugRequest request;
    const std::string action = object["action"].get<std::string>();
    if (action == "plug") {
        if (!object.contains("camera")) {
            return refused("camera: missing");
        }
        ParsedCameras parsed = cameraFromJson(object["camera"], "camera");
        if (parsed.error) {
            return refused(parsed.error->field + ": " + parsed.error->message);
        }
        request.action = HotplugRequest::Action::Plug;
        // front() needs a non-empty list, so this relies on cameraFromJson giving a camera
        // whenever it sets no error.
        request.camera = parsed.cameras.front();
        return request;
    }
    if (action == "unplug") {
        if (!object.contains("serialNumber") || !object["serialNumber"].is_string()) {
            return refused("serialNumber: expected a string");
        }
        request.action = HotplugRequest::Action::Unplug;
        request.serialNumber = object["serialNumber"].get<std::string>();
        return request;
    }
    return refused("unknown action \"" + action + "\"");
}

std::string encodeReply(const HotplugReply &reply) {
    return json{{"ok", reply.ok}, {"pid", reply.pid}, {"message", reply.message}}.dump() + "\n";
}

// Text that is not a JSON object gives nothing, but absent keys take defaults: "{}" decodes to a
// reply with ok false, pid 0 and an empty message.
std::optional<HotplugReply> decodeReply(const std::string &text) {
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    HotplugReply reply;
    reply.ok = object.value("ok", false);
    reply.pid = object.value("pid", 0L);
    reply.message = object.value("message", std::string());
    return reply;
}

std::string newRequestFileName() {
    // One counter for the whole process, atomic because several threads may ask for a name at
    // once.
    static std::atomic<unsigned> sequence{0};
    return newExchangeFileName("req", sequence);
}

bool isRequestFileName(const std::string &name) { return isExchangeFileName(name, "req"); }

// Request "req-12-0.json" claimed by process 40 becomes "claimed-40-req-12-0.json". The new prefix
// means it no longer counts as a request waiting to be claimed.
std::string claimedFileName(const std::string &requestName, long pid) {
    return "claimed-" + std::to_string(pid) + "-" + requestName;
}

// Takes the original request name, not the claimed one, so the sender can work out the reply's
// name without knowing which process answered.
std::string replyFileName(const std::string &requestName) { return "done-" + requestName; }

// A name shorter than five characters is compared as far as it goes and does not match, so "done"
// and an empty name give false.
bool isReplyFileName(const std::string &name) { return name.compare(0, 5, "done-") == 0; }

}  // namespace usbcam
