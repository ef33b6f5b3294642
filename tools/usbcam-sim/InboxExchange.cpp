// InboxExchange.cpp - writing requests into the inboxes and awaiting the answers.
#include "InboxExchange.h"

#include <cstdlib>
#include <thread>

#include "hotplug/control_dir.h"
#include "hotplug/hotplug_request.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace usbcamsim {

// Hands one request file to several inboxes and polls for the reply files. exchange() writes to
// all inboxes first, then goes round those still waiting until each has answered, has vanished or
// the deadline has passed. inboxes, answers and waiting share one index, which keeps the answers
// in the order of the inboxes. replyTimeout() supplies the limit that main.cpp passes in.
std::chrono::milliseconds replyTimeout() {
    const char *text = std::getenv("USBCAMSIM_TIMEOUT_MS");
    if (text != nullptr && *text != '\0') {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The whole text must be a number: "250" is taken, while "250ms", "0" and "-5" fall
        // through to the default.
        if (end != nullptr && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
    }
    return std::chrono::milliseconds(5000);
}

std::vector<InboxAnswer> exchange(const std::vector<usbcam::LiveInbox> &inboxes,
                                  const std::string &name, const std::string &content,
                                  std::chrono::milliseconds timeout) {
    std::vector<InboxAnswer> answers(inboxes.size());
    std::vector<bool> waiting(inboxes.size(), false);
    for (size_t i = 0; i < inboxes.size(); ++i) {
        answers[i].pid = inboxes[i].pid;
        // An inbox that cannot be written to gets its reason now and is never polled.
        if (usbcam::writeFileAtomically(inboxes[i].path, name, content).ok()) {
            waiting[i] = true;
        } else {
            answers[i].missing = "the process ended before it got the request";
        }
    }
    // The time starts after the last write, on a clock that changes to the system time do not
    // move.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool pending = false;
        for (size_t i = 0; i < inboxes.size(); ++i) {
            if (!waiting[i]) continue;
            const std::string replyPath =
                usbcam::joinPath(inboxes[i].path, usbcam::replyFileName(name));
            usbcam::Result<std::string> text = usbcam::readSmallFile(replyPath);
            if (text.ok()) {
                (void)usbcam::removeFileItself(replyPath);
                answers[i].text = std::move(text).value();
                waiting[i] = false;
                continue;
            }
            // No readable reply usually means not yet. Only a vanished inbox directory ends the
            // wait early, and it is checked after the reply, so an answer that can be read still
            // counts.
            if (!usbcam::isRealDirectory(inboxes[i].path)) {
                answers[i].missing = "the process ended before it answered";
                waiting[i] = false;
                continue;
            }
            pending = true;
        }
        if (!pending) break;
        // Checked after a full round, so each written inbox is looked at least once, however short
        // the timeout.
        if (std::chrono::steady_clock::now() >= deadline) {
            for (size_t i = 0; i < inboxes.size(); ++i) {
                if (!waiting[i]) continue;
                const std::string requestPath = usbcam::joinPath(inboxes[i].path, name);
                // Removing the request also tells the two cases apart: if it works, the file still
                // lay there unclaimed; if it fails, the process is taken to have claimed it.
                answers[i].missing = usbcam::removeFileItself(requestPath).ok()
                                         ? "the process did not take the request in time; "
                                           "it was withdrawn"
                                         : "the process took the request but did not answer "
                                           "in time";
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answers;
}

}  // namespace usbcamsim
