// WatchCommand.cpp - `fc-collect watch`.
#include <string.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "BlockingQueue.h"
#include "CameraOutput.h"
#include "Commands.h"
#include "LibrarySession.h"
#include "StopSignals.h"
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
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    return text;
}

const char *eventText(int event) {
    switch (event) {
        case FaceCollection::FC_EVENT_STATUS_ON:
            return "camera plugged in";
        case FaceCollection::FC_EVENT_STATUS_OFF:
            return "camera pulled out";
        default:
            return "unknown camera event";
    }
}

// The serial numbers attached now, or why they cannot be listed; a failed listing does not end
// the watch.
std::string attachedNow(const LibrarySession &session) {
    try {
        return serialNumbers(session.cameras());
    } catch (const ToolError &error) {
        return std::string("unknown (") + error.what() + ")";
    }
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
    std::cout << "; attached now: " << attachedNow(session) << std::endl;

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
            std::cout << clockTime() << " SIG" << sigabbrev_np(message->value) << ", stopping"
                      << std::endl;
            break;
        }
        std::cout << clockTime() << " " << eventText(message->value)
                  << "; attached now: " << attachedNow(session) << std::endl;
    }
    return 0;
}

}  // namespace fccollect
