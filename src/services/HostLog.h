// HostLog.h - the host logging service.
//
// Every record goes to the log4cxx logger "FaceCollection", looked up once and kept (log4cxx
// keeps its loggers for the life of the process). When LOG4CXX_CONFIGURATION names a
// configuration file, log4cxx configures itself from it and nothing is added here. Otherwise, if
// neither the root logger nor "FaceCollection" has an appender when the first record is
// written, an appender is added that writes "FaceCollection.log" in the component data
// directory (mode 0600, opened without following a link), rolling over at 5 MiB with 5 older
// files kept; it re-opens the file when the one it writes is no longer at that name (deleted,
// or rolled over by another process). When the data directory is refused, the refusal and its
// cause are written once on standard error instead. Every message is cut at
// 1 KiB and its control characters escaped (fc/common/log_text.h) before it is written.
#ifndef SERVICES_HOSTLOG_H
#define SERVICES_HOSTLOG_H

#include <string>

#include "services/LogLocation.h"

namespace services {

// Name of the logger that receives every record of the component.
inline constexpr const char *kLoggerName = "FaceCollection";

// Whether an info, warning or error record would be written now. Checked before a record is
// formatted, so that a record that is not written costs no formatting. Any thread.
bool infoEnabled();
bool errorEnabled();
bool warningEnabled();

// Writes an info record. context is the host's first text argument; the component always
// passes the empty string, and it is not part of the record. Any thread.
void logInfo(const std::string &context, const std::string &message, const LogLocation &location);

// Writes a warning record; arguments as logInfo. Any thread.
void logWarning(const std::string &context, const std::string &message,
                const LogLocation &location);

// Writes an error record; arguments as logInfo. Any thread.
void logError(const std::string &context, const std::string &message, const LogLocation &location);

// Records that could not be written since the process started (a full disk, a log file that
// cannot be opened, an appender that failed). Such a record is dropped and counted, and the
// first one is reported on standard error; no logging call ever throws. Any thread.
unsigned long droppedLogRecords();

}  // namespace services

#endif  // SERVICES_HOSTLOG_H
