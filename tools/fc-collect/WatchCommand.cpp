// WatchCommand.cpp - `fc-collect watch`.
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "BlockingQueue.h"
#include "CameraOutput.h"
#include "Commands.h"
#include "HostSystem.h"
#include "LibrarySession.h"
#include "StopSignals.h"
#include "TerminalText.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// What the main thread of `watch` is told: a device event from the SDK's thread, or a stop
// signal from the signal listener.
struct WatchMessage {
    enum class Kind { DeviceEvent, StopSignal };
    Kind kind;
    int value;  // the FaceCollection::EventType, or the signal number
};

using WatchQueue = BlockingQueue<WatchMessage>;

// The event callback; user is the WatchQueue. Runs on the camera SDK's thread and only queues
// the event, so the SDK is held up as little as possible. Never throws.
int onDeviceEvent(FaceCollection::EventType event, void *user) {
    try {
        static_cast<WatchQueue *>(user)->push({WatchMessage::Kind::DeviceEvent, event});
    } catch (...) {
        // Out of memory: the event is lost, the watch goes on.
    }
    return 0;
}

// The local wall-clock time of now, "HH:MM:SS.mmm".
std::string clockTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    return text;
}

using CameraList = std::vector<FaceCollection::USBDeviceInfo>;

// "HOT-1 (IR Cam)", or several of them comma-separated.
std::string namesOf(const CameraList &cameras) {
    std::string text;
    for (const auto &camera : cameras) {
        if (!text.empty()) text += ", ";
        text += terminalSafe(camera.strDevSn) + " (" + terminalSafe(camera.strDevName) + ")";
    }
    return text;
}

// The cameras of from whose serial number is not in to.
CameraList missingFrom(const CameraList &from, const CameraList &to) {
    CameraList missing;
    for (const auto &camera : from) {
        const bool kept = std::any_of(to.begin(), to.end(), [&](const auto &other) {
            return other.strDevSn == camera.strDevSn;
        });
        if (!kept) missing.push_back(camera);
    }
    return missing;
}

// The line of one event, naming the camera that came or went, found by comparing the cameras
// attached before (attached, updated) with those attached now: "camera HOT-1 (IR Cam)
// plugged in; attached now: FC-0001, HOT-1". A listing that fails does not end the watch.
std::string eventLine(int event, const LibrarySession &session, CameraList &attached) {
    const bool on = event == FaceCollection::FC_EVENT_STATUS_ON;
    const bool off = event == FaceCollection::FC_EVENT_STATUS_OFF;
    const std::string someCamera = on    ? "a camera plugged in"
                                   : off ? "a camera pulled out"
                                         : "unknown camera event " + std::to_string(event);
    CameraList now;
    try {
        now = session.cameras();
    } catch (const ToolError &error) {
        return someCamera + "; attached now: unknown (" + error.what() + ")";
    }
    const CameraList changed = on ? missingFrom(now, attached) : missingFrom(attached, now);
    attached = now;
    std::string line;
    if (!on && !off) {
        line = someCamera;
    } else if (changed.empty()) {
        // Several events can come before the list is read; the first one named them all.
        line = someCamera + " (no change in the list)";
    } else {
        line = std::string(changed.size() == 1 ? "camera " : "cameras ") + namesOf(changed) +
               (on ? " plugged in" : " pulled out");
    }
    return line + "; attached now: " + serialNumbers(now);
}

}  // namespace

int runWatch(const WatchOptions &options) {
    WatchQueue messages;
    const StopSignals signalListener([&messages](int signal) {
        messages.push({WatchMessage::Kind::StopSignal, signal});
    });
    LibrarySession session(nullptr, &onDeviceEvent, &messages, nullptr);

    std::cout << clockTime() << " watching for camera events ";
    if (options.duration) {
        std::cout << "for " << options.duration->count() << " s";
    } else {
        std::cout << "until Ctrl-C";
    }
    CameraList attached;
    try {
        attached = session.cameras();
        std::cout << "; attached now: " << serialNumbers(attached) << std::endl;
    } catch (const ToolError &error) {
        std::cout << "; attached now: unknown (" << error.what() << ")" << std::endl;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = options.duration ? Clock::now() + *options.duration : Clock::time_point();
    for (;;) {
        // Without a time limit, wait in long steps rather than until the end of time, which
        // the clock cannot represent as a deadline.
        const auto wakeUp = options.duration ? deadline : Clock::now() + std::chrono::hours(1);
        const std::optional<WatchMessage> message = messages.popUntil(wakeUp);
        if (!message) {
            if (!options.duration) continue;
            std::cout << clockTime() << " " << options.duration->count() << " s passed, stopping"
                      << std::endl;
            break;
        }
        if (message->kind == WatchMessage::Kind::StopSignal) {
            std::cout << clockTime() << " SIG" << signalName(message->value) << ", stopping"
                      << std::endl;
            break;
        }
        std::cout << clockTime() << " " << eventLine(message->value, session, attached)
                  << std::endl;
    }
    return 0;
}

}  // namespace fccollect
