// HostLogObserver.h - a second receiver of the log records of the Windows build, for tests.
#ifndef SERVICES_WINDOWS_HOSTLOGOBSERVER_H
#define SERVICES_WINDOWS_HOSTLOGOBSERVER_H

#include <functional>
#include <string>

#include "services/LogLocation.h"

namespace services {

// Receives every record as it is written: level ("INFO", "WARN" or "ERROR"), message and location.
// Runs on the thread that writes the record, under the writer's lock.
using HostLogObserver =
    std::function<void(const char *level, const std::string &message, const LogLocation &location)>;

// Puts observer in place (an empty one removes it). While an observer is set, records go to it
// besides the log file.
void setHostLogObserver(HostLogObserver observer);

}  // namespace services

#endif  // SERVICES_WINDOWS_HOSTLOGOBSERVER_H
