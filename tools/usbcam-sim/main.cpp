// usbcam-sim - plug and unplug virtual USB cameras in running processes of the camera SDK.
//
//   usbcam-sim plug FILE      attach the camera described by the JSON file FILE
//   usbcam-sim unplug SERIAL  detach the camera with this serial number
//
// The request goes through the control directory that every process watches while the SDK
// is initialised; exactly one process claims and applies it and answers.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "config/camera_spec_json.h"
#include "config/devices_file.h"
#include "hotplug/control_dir.h"
#include "hotplug/hotplug_request.h"

namespace {

using namespace usbcam;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void printUsage(std::FILE *out) {
    std::fprintf(
        out,
        "usage: usbcam-sim plug FILE\n"
        "       usbcam-sim unplug SERIAL\n"
        "       usbcam-sim --help\n"
        "\n"
        "Plugs a virtual USB camera into, or pulls one out of, a running process that\n"
        "uses the camera SDK (libusbcamsdk.so). FILE is a JSON object describing one\n"
        "camera, with the fields of one entry of a devices file (see usbcamsdk/README.md).\n"
        "\n"
        "The request is handed over through the control directory\n"
        "  $%s, or by default ${XDG_RUNTIME_DIR:-/tmp}/usbcamsim-<uid>\n"
        "(now: %s), which the SDK watches between USB_Init and USB_Cleanup.\n"
        "The answer is awaited for $USBCAMSIM_TIMEOUT_MS milliseconds (default 5000).\n",
        kControlDirVariable, controlDirectoryPath().c_str());
}

int fail(const std::string &message, int code = kExitFailed) {
    std::fprintf(stderr, "usbcam-sim: %s\n", message.c_str());
    return code;
}

std::chrono::milliseconds replyTimeout() {
    const char *text = std::getenv("USBCAMSIM_TIMEOUT_MS");
    if (text != nullptr && *text != '\0') {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != nullptr && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
    }
    return std::chrono::milliseconds(5000);
}

// Hands the request to a watching process and reports its answer.
int deliver(const HotplugRequest &request) {
    const std::string directory = controlDirectoryPath();
    const std::string problem = prepareControlDirectory(directory);
    if (!problem.empty()) return fail(problem);
    const std::string name = newRequestFileName();
    const std::string written = writeFileAtomically(directory, name, encodeRequest(request));
    if (!written.empty()) return fail(written);

    const std::string requestPath = directory + "/" + name;
    const std::string replyPath = directory + "/" + replyFileName(name);
    const auto deadline = std::chrono::steady_clock::now() + replyTimeout();
    std::string text;
    while (!readWholeFile(replyPath, text)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (::unlink(requestPath.c_str()) == 0)
                return fail("no running process of the camera SDK watches " + directory +
                            " (is USB_Init done, and is $" + kControlDirVariable + " the same?)");
            return fail("a process claimed the request but did not answer in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::unlink(replyPath.c_str());
    const auto reply = decodeReply(text);
    if (!reply) return fail("unreadable answer in " + replyPath);
    if (!reply->ok) return fail("process " + std::to_string(reply->pid) + ": " + reply->message);
    std::printf("usbcam-sim: process %ld: %s\n", reply->pid, reply->message.c_str());
    return kExitOk;
}

int plugCommand(const std::string &file) {
    std::string text;
    if (!readWholeFile(file, text, usbcam::kMaxDescriptionFileBytes))
        return fail(file + ": cannot read: " + std::strerror(errno), kExitUsage);
    ParsedCameras parsed = parseCameraText(text, directoryOf(file));
    if (parsed.error) return fail(parsed.error->describe(file), kExitUsage);
    HotplugRequest request;
    request.action = HotplugRequest::Action::Plug;
    request.camera = parsed.cameras.front();
    if (!request.camera.picturePath.empty() && request.camera.picturePath[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            request.camera.picturePath = std::string(cwd) + "/" + request.camera.picturePath;
    }
    return deliver(request);
}

int unplugCommand(const std::string &serial) {
    if (serial.empty()) return fail("unplug: the serial number must not be empty", kExitUsage);
    HotplugRequest request;
    request.action = HotplugRequest::Action::Unplug;
    request.serialNumber = serial;
    return deliver(request);
}

int runCommand(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return kExitOk;
    }
    if (argc == 3 && std::strcmp(argv[1], "plug") == 0) return plugCommand(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "unplug") == 0) return unplugCommand(argv[2]);
    printUsage(stderr);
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
