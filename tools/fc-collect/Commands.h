// Commands.h - the commands of fc-collect.
#ifndef FC_COLLECT_COMMANDS_H
#define FC_COLLECT_COMMANDS_H

#include "CommandLine.h"

namespace fccollect {

// Each command starts the library up, does its work, shuts the library down and returns the
// exit status (0). A failure throws ToolError, a stop by SIGINT/SIGTERM before the work was
// done throws Interrupted; the library is shut down in either case. Main thread only.

// Prints the attached cameras as a table or as JSON on stdout.
int runList(const ListOptions &options);

// Takes the pictures and prints the path of each saved copy on stdout.
int runCapture(const CaptureOptions &options);

// Prints each plug and unplug event on stdout until the time is up or a stop signal comes.
int runWatch(const WatchOptions &options);

// Assesses the pictures with the face check and prints one line (or JSON) per file; returns 0
// when every one was good, 1 otherwise, 2 when the build has no face check. Needs no camera.
int runCheck(const CheckOptions &options);

}  // namespace fccollect

#endif
