// inbox_requests.cpp - what the hot-plug watcher does with a file found in its inbox, on every
// system: a request is claimed, applied and answered, a list query answered. The loop that
// finds the files is in hotplug_watcher.cpp.
#include "base/thread_guard.h"
#include "hotplug/hotplug_watcher.h"
#include "hotplug/process_listing.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/process.h"

namespace usbcam {

void HotplugWatcher::run() {
    runGuarded(log_, "hot-plug watcher", "stopped after an unexpected failure",
               [this] { watch(); });
}

void HotplugWatcher::handleFile(const std::string &name) {
    // A file whose handling throws (out of memory, a lister that fails) is dropped; the
    // watcher goes on with the next one.
    runGuarded(log_, "hot-plug watcher", "a file of the inbox was dropped", [&] {
        if (isRequestFileName(name)) {
            handleRequest(name);
        } else if (isQueryFileName(name)) {
            handleQuery(name);
        }
    });
}

void HotplugWatcher::handleQuery(const std::string &name) {
    const long pid = thisProcessId();
    const std::string queryPath = joinPath(directory_, name);
    const std::string claimedPath = joinPath(directory_, claimedFileName(name, pid));
    if (!claimFile(queryPath, claimedPath).ok()) return;  // withdrawn
    (void)writeFileAtomically(directory_, replyFileName(name),
                              encodeListing(listingOfThisProcess(lister_())));
    (void)removeFileItself(claimedPath);
}

void HotplugWatcher::handleRequest(const std::string &name) {
    const long pid = thisProcessId();
    const std::string requestPath = joinPath(directory_, name);
    const std::string claimedPath = joinPath(directory_, claimedFileName(name, pid));
    if (!claimFile(requestPath, claimedPath).ok()) return;  // withdrawn by the tool
    HotplugReply reply;
    reply.pid = pid;
    const Result<std::string> text = readRequestFile(claimedPath);
    if (text.code() == kForeignFileCode) {  // another user's: ignored, and no reply
        (void)removeFileItself(claimedPath);
        return;
    }
    if (!text.ok()) {
        reply.message = "cannot read the request";
    } else if (Result<HotplugRequest> request = decodeRequest(*text); request.ok()) {
        try {
            reply = handler_(*request);
        } catch (const std::exception &fault) {
            reply.ok = false;
            reply.message = std::string("the request failed: ") + fault.what();
        }
        reply.pid = pid;
    } else {
        reply.message = "bad request: " + request.message();
    }
    (void)writeFileAtomically(directory_, replyFileName(name), encodeReply(reply));
    (void)removeFileItself(claimedPath);
}

}  // namespace usbcam
