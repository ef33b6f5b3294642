// DataDirectory.h - the library's data directory and its log files, as fc-collect reports them.
#ifndef FC_COLLECT_DATADIRECTORY_H
#define FC_COLLECT_DATADIRECTORY_H

#include <string>

namespace fccollect {

// The data directory that the library uses (FC_DATA_DIR, else under XDG_DATA_HOME or HOME),
// ending with '/', made when missing; empty when none can be named. Any thread.
std::string dataDirectory();

// Why no file can be made in directory (e.g. "Not a directory"), or "" when one can: a
// temporary file is made there and removed again. Any thread.
std::string whyNotWritable(const std::string &directory);

// Where the library's log and the camera SDK's log are, as one line for a failure report:
// "logs: library /d/FaceCollection.log, camera SDK /d/USBCameraSDKLog/". consoleLog: the
// library's log was sent to stderr (--log-level), where the library then keeps it.
std::string logPlaces(bool consoleLog);

}  // namespace fccollect

#endif
