// InboxExchange.h - handing one file to the inbox of each running SDK process and collecting
// their answers.
#ifndef USBCAM_SIM_INBOXEXCHANGE_H
#define USBCAM_SIM_INBOXEXCHANGE_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hotplug/process_inbox.h"

namespace usbcamsim {

// How one process answered.
struct InboxAnswer {
    long pid = 0;
    std::optional<std::string> text;  // the answer file's text; none when none came
    std::string missing;              // when none came: why, in words for people
};

// Writes content as name into each inbox, then waits until every process has answered with
// "done-<name>" or the timeout has passed; a request that nobody claimed by then is withdrawn.
// The answers come in the order of the inboxes. Main thread.
std::vector<InboxAnswer> exchange(const std::vector<usbcam::LiveInbox> &inboxes,
                                  const std::string &name, const std::string &content,
                                  std::chrono::milliseconds timeout);

// $USBCAMSIM_TIMEOUT_MS when it is a positive whole number, else 5000 ms.
std::chrono::milliseconds replyTimeout();

}  // namespace usbcamsim

#endif
