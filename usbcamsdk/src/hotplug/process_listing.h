// process_listing.h - what a running SDK process tells `usbcam-sim list` about itself.
//
// The tool writes a query "ask-<pid>-<n>.json" into the inbox of each process; the process's
// watcher answers with "done-<query name>", a JSON object {"pid", "program", "cameras":
// [{"serialNumber", "deviceName", "manufacturer"}]} of the cameras attached in it now.
#ifndef USBCAMSDK_PROCESS_LISTING_H
#define USBCAMSDK_PROCESS_LISTING_H

#include <optional>
#include <string>
#include <vector>

#include "usbcamsdk/SimControl.h"

namespace usbcam {

// One process and the cameras attached in it.
struct ProcessListing {
    long pid = 0;
    std::string program;  // the short name of its executable
    std::vector<usbsim::CameraSpec> cameras;
};

// The listing of this process with these cameras.
ProcessListing listingOfThisProcess(std::vector<usbsim::CameraSpec> cameras);

std::string encodeListing(const ProcessListing &listing);
// None when the text is no listing.
std::optional<ProcessListing> decodeListing(const std::string &text);

// A fresh query file name for this process, and whether a name is one.
std::string newQueryFileName();
bool isQueryFileName(const std::string &name);

}  // namespace usbcam

#endif
