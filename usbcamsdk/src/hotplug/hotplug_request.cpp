// hotplug_request.cpp - encoding and decoding of hot-plug requests and replies.
#include "hotplug/hotplug_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/file_descriptor.h"
#include "base/file_flags.h"
#include "config/camera_spec_json.h"

namespace usbcam {

using nlohmann::json;

std::string encodeRequest(const HotplugRequest &request) {
    json object;
    if (request.action == HotplugRequest::Action::Plug) {
        object = {{"action", "plug"}, {"camera", cameraToJson(request.camera)}};
    } else {
        object = {{"action", "unplug"}, {"serialNumber", request.serialNumber}};
    }
    return object.dump(2) + "\n";
}

std::optional<HotplugRequest> decodeRequest(const std::string &text, std::string &error) {
    if (auto deep = jsonNestingFault(text)) {
        error = deep->message;
        return std::nullopt;
    }
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object() || !object.contains("action") ||
        !object["action"].is_string()) {
        error = "not a hot-plug request";
        return std::nullopt;
    }
    HotplugRequest request;
    const std::string action = object["action"].get<std::string>();
    if (action == "plug") {
        if (!object.contains("camera")) {
            error = "camera: missing";
            return std::nullopt;
        }
        ParsedCameras parsed = cameraFromJson(object["camera"], "camera");
        if (parsed.error) {
            error = parsed.error->field + ": " + parsed.error->message;
            return std::nullopt;
        }
        request.action = HotplugRequest::Action::Plug;
        request.camera = parsed.cameras.front();
        return request;
    }
    if (action == "unplug") {
        if (!object.contains("serialNumber") || !object["serialNumber"].is_string()) {
            error = "serialNumber: expected a string";
            return std::nullopt;
        }
        request.action = HotplugRequest::Action::Unplug;
        request.serialNumber = object["serialNumber"].get<std::string>();
        return request;
    }
    error = "unknown action \"" + action + "\"";
    return std::nullopt;
}

RequestFile readRequestFile(const std::string &path, std::string &text) {
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | kOpenNoFollow | kOpenNonBlocking | kOpenCloseOnExec));
    if (fd.get() < 0) return RequestFile::Unreadable;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return RequestFile::Unreadable;
    if (!ownedByThisUser(status.st_uid)) return RequestFile::Foreign;
    if (status.st_size > static_cast<off_t>(kMaxRequestBytes)) return RequestFile::Unreadable;
    std::string content(kMaxRequestBytes + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), &content[filled], content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return RequestFile::Unreadable;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled > kMaxRequestBytes) return RequestFile::Unreadable;
    }
    content.resize(filled);
    text = std::move(content);
    return RequestFile::Read;
}

std::string encodeReply(const HotplugReply &reply) {
    return json{{"ok", reply.ok}, {"pid", reply.pid}, {"message", reply.message}}.dump() + "\n";
}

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
    static std::atomic<unsigned> sequence{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return "req-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
           std::to_string(sequence++) + ".json";
}

bool isRequestFileName(const std::string &name) {
    const std::string suffix = ".json";
    return name.size() > 4 + suffix.size() && name.compare(0, 4, "req-") == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string claimedFileName(const std::string &requestName, long pid) {
    return "claimed-" + std::to_string(pid) + "-" + requestName;
}

std::string replyFileName(const std::string &requestName) { return "done-" + requestName; }

}  // namespace usbcam
