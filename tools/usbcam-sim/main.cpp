// main.cpp - usbcam-sim: plug and unplug virtual USB cameras in running processes of the
// camera SDK, and list those processes with their cameras.
//
// Each process whose SDK is initialised has an inbox in the control directory
// (hotplug/process_inbox.h). A plug or unplug request is written into the inbox of every
// process (or of the one named with --pid); each applies it, raising its event 31, and
// answers. `list` asks each process for its cameras the same way.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "InboxExchange.h"
#include "SimCommandLine.h"
#include "TerminalText.h"
#include "config/camera_spec_json.h"
#include "config/devices_file.h"
#include "hotplug/control_dir.h"
#include "hotplug/hotplug_request.h"
#include "hotplug/process_inbox.h"
#include "hotplug/process_listing.h"
#include "platform/file_paths.h"
#include "platform/files.h"

namespace {

using namespace usbcamsim;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int fail(const std::string &message, int code = kExitFailed) {
    std::fprintf(stderr, "usbcam-sim: %s\n", message.c_str());
    return code;
}

// The inboxes that a request goes to: every live one, or the one of pid. Empty, with the
// reason printed, when there is none.
std::vector<usbcam::LiveInbox> targets(const std::optional<long> &pid, std::string &problem) {
    const std::string directory = usbcam::controlDirectoryPath();
    const usbcam::Status prepared = usbcam::prepareControlDirectory(directory);
    problem = prepared.message();
    if (!prepared.ok()) return {};
    std::vector<usbcam::LiveInbox> inboxes = usbcam::liveInboxes(directory);
    if (inboxes.empty()) {
        problem = "no running process of the camera SDK watches " + directory +
                  " (is USB_Init done, and is $" + usbcam::kControlDirVariable + " the same?)";
        return {};
    }
    if (!pid) return inboxes;
    std::vector<usbcam::LiveInbox> chosen;
    for (const auto &inbox : inboxes)
        if (inbox.pid == *pid) chosen.push_back(inbox);
    if (chosen.empty()) {
        problem = "process " + std::to_string(*pid) +
                  " is not a running process of the camera "
                  "SDK that watches " +
                  directory + " (see usbcam-sim list)";
    }
    return chosen;
}

// Hands the request to the processes and reports each answer: successes on stdout, refusals
// and silences on stderr. An answer names cameras by their serial numbers, which may hold any
// byte: its control characters are printed escaped.
int deliver(const usbcam::HotplugRequest &request, const std::optional<long> &pid) {
    std::string problem;
    const auto inboxes = targets(pid, problem);
    if (inboxes.empty()) return fail(problem);
    const auto answers = exchange(inboxes, usbcam::newRequestFileName(),
                                  usbcam::encodeRequest(request), replyTimeout());
    int status = kExitOk;
    for (const InboxAnswer &answer : answers) {
        const std::string process = "process " + std::to_string(answer.pid) + ": ";
        if (!answer.text) {
            status = fail(process + answer.missing);
            continue;
        }
        const auto reply = usbcam::decodeReply(*answer.text);
        if (!reply) {
            status = fail(process + "unreadable answer");
        } else if (!reply->ok) {
            status = fail(process + fccollect::terminalSafe(reply->message));
        } else {
            std::printf("usbcam-sim: %s%s\n", process.c_str(),
                        fccollect::terminalSafe(reply->message).c_str());
        }
    }
    return status;
}

// A camera file that is a whole devices file gets a hint on what plug takes.
std::string devicesFileHint(const std::string &text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("cameras")) {
        return "";
    }
    return "\nusbcam-sim: hint: this is a devices file; plug takes one camera object, one entry "
           "of its \"cameras\" array (see usbcam-sim plug --help)";
}

int plugCommand(const SimCommand &command) {
    const std::string &file = command.argument;
    // The file the user names may be a link; it is read only if it is a small regular file.
    usbcam::SmallFileRead how;
    how.followLink = true;
    const usbcam::Result<std::string> read = usbcam::readSmallFile(file, how);
    if (!read.ok()) return fail(file + ": cannot read: " + read.message(), kExitUsage);
    const std::string &text = read.value();
    usbcam::ParsedCameras parsed = usbcam::parseCameraText(text, usbcam::directoryOf(file));
    if (parsed.error) {
        return fail(fccollect::terminalSafe(parsed.error->describe(file)) + devicesFileHint(text) +
                        "\nusbcam-sim: the camera file format: " + usbcam::kFileFormatReference,
                    kExitUsage);
    }
    usbcam::HotplugRequest request;
    request.action = usbcam::HotplugRequest::Action::Plug;
    request.camera = parsed.cameras.front();
    if (!request.camera.picturePath.empty() &&
        !usbcam::isAbsoluteFilePath(request.camera.picturePath)) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            request.camera.picturePath =
                std::string(cwd) + usbcam::kFileSeparator + request.camera.picturePath;
    }
    return deliver(request, command.pid);
}

int unplugCommand(const SimCommand &command) {
    usbcam::HotplugRequest request;
    request.action = usbcam::HotplugRequest::Action::Unplug;
    request.serialNumber = command.argument;
    return deliver(request, command.pid);
}

// One line per process: "PID  PROGRAM  SERIAL (NAME), ...", control characters escaped.
int listCommand() {
    std::string problem;
    const auto inboxes = targets(std::nullopt, problem);
    if (inboxes.empty()) {
        std::fprintf(stderr, "usbcam-sim: %s\n", problem.c_str());
        return problem.rfind("no running process", 0) == 0 ? kExitOk : kExitFailed;
    }
    const auto answers =
        exchange(inboxes, usbcam::newQueryFileName(), "{\"action\":\"list\"}\n", replyTimeout());
    int status = kExitOk;
    std::printf("%-8s %-16s %s\n", "PID", "PROGRAM", "CAMERAS");
    for (const InboxAnswer &answer : answers) {
        const auto listing = answer.text ? usbcam::decodeListing(*answer.text) : std::nullopt;
        if (!listing) {
            status = fail("process " + std::to_string(answer.pid) + ": " +
                          (answer.text ? std::string("unreadable answer") : answer.missing));
            continue;
        }
        std::string cameras;
        for (const auto &camera : listing->cameras) {
            if (!cameras.empty()) cameras += ", ";
            cameras += fccollect::terminalSafe(camera.serialNumber) + " (" +
                       fccollect::terminalSafe(camera.deviceName) + ")";
        }
        std::printf("%-8ld %-16s %s\n", answer.pid,
                    fccollect::terminalSafe(listing->program).c_str(),
                    cameras.empty() ? "none" : cameras.c_str());
    }
    return status;
}

int runCommand(int argc, char **argv) {
    SimCommand command;
    try {
        command = parseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const SimUsageError &error) {
        // Run with no arguments at all, the whole help is what is asked for.
        if (argc <= 1) {
            std::fprintf(stderr, "usbcam-sim: %s\n\n%s", error.what(), error.usage().c_str());
        } else {
            std::fprintf(stderr, "usbcam-sim: %s\n%s\n", error.what(), simHelpHint(error).c_str());
        }
        return kExitUsage;
    }
    switch (command.kind) {
        case SimCommand::Kind::Help:
            std::fputs(command.helpText.c_str(), stdout);
            return kExitOk;
        case SimCommand::Kind::Version:
            std::printf("usbcam-sim %s\n", USBCAM_SIM_VERSION);
            return kExitOk;
        case SimCommand::Kind::Plug:
            return plugCommand(command);
        case SimCommand::Kind::Unplug:
            return unplugCommand(command);
        case SimCommand::Kind::List:
            return listCommand();
    }
    return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return runCommand(argc, argv);
    } catch (const std::exception &fault) {
        return fail(std::string("unexpected failure: ") + fault.what(), kExitFailed);
    } catch (...) {
        return fail("unexpected failure", kExitFailed);
    }
}
