// hotplug_request.h - the files that usbcam-sim and the SDK exchange in the control directory.
//
// A request "req-<pid>-<n>.json" is written atomically by usbcam-sim. A watching SDK process
// claims it by renaming it to "claimed-<pid>-<request name>" (only one rename succeeds),
// applies it, writes the reply "done-<request name>" atomically and deletes the claimed file.
#ifndef USBCAMSDK_HOTPLUG_REQUEST_H
#define USBCAMSDK_HOTPLUG_REQUEST_H

#include <cstddef>
#include <optional>
#include <string>

#include "base/status.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// What usbcam-sim asks a running SDK to do.
struct HotplugRequest {
    enum class Action { Plug, Unplug };
    Action action = Action::Plug;
    usbsim::CameraSpec camera;  // for Plug
    std::string serialNumber;   // for Unplug
};

// What the SDK process answers.
struct HotplugReply {
    bool ok = false;
    long pid = 0;
    std::string message;
};

std::string encodeRequest(const HotplugRequest &request);
// Decodes a request; the failure (USB_ERROR_INVALID_PARAMETER) says what is wrong with it
// ("serialNumber: expected a string").
Result<HotplugRequest> decodeRequest(const std::string &text);

// Largest request file read; a camera description is far smaller.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// The text of a (claimed) request file: opened without following a link and without
// blocking, it must be a regular file of this user of at most kMaxRequestBytes. A file of
// another user fails with kForeignFileCode (platform/files.h): it is to be ignored. Any
// thread.
Result<std::string> readRequestFile(const std::string &path);

std::string encodeReply(const HotplugReply &reply);
std::optional<HotplugReply> decodeReply(const std::string &text);

// A fresh request file name for this process.
std::string newRequestFileName();
// True for "req-*.json".
bool isRequestFileName(const std::string &name);
// The name a process claims a request under, and the name of its reply.
std::string claimedFileName(const std::string &requestName, long pid);
std::string replyFileName(const std::string &requestName);
// True for a reply's name ("done-*").
bool isReplyFileName(const std::string &name);

}  // namespace usbcam

#endif
