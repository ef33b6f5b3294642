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

// The system's part of whyNotWritable for a directory that is named (posix/DataDirectory.cpp,
// windows/DataDirectory.cpp): the probe file made and removed, or why it could not be made.
std::string failedWriteProbe(const std::string &directory);

// Why the library cannot keep its files in its data directory, in words that name the
// directory and the cause, or "" when it can: "the data directory / is refused: it is the root
// directory", "the data directory /d/ is not writable (Not a directory)", "there is no data
// directory: FC_DATA_DIR 'data' is not an absolute path". The one place where these causes
// become text. Any thread.
std::string dataDirectoryProblem();

// Where the library's log and the camera SDK's log are, as one line for a failure report:
// "logs: library /d/FaceCollection.log, camera SDK /d/USBCameraSDKLog/". consoleLog: the
// library's log was sent to stderr (--log-level), where the library then keeps it.
std::string logPlaces(bool consoleLog);

}  // namespace fccollect

#endif
