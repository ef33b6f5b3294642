// ConsoleLog.h - a copy of the library's log on stderr.
#ifndef FC_COLLECT_CONSOLELOG_H
#define FC_COLLECT_CONSOLELOG_H

#include <string>

namespace fccollect {

// Adds an appender to stderr on the library's logger "FaceCollection" that passes records of
// this level and above (a name that isLogLevel() accepts), and lowers the logger's level to it
// when needed. A configuration from $LOG4CXX_CONFIGURATION stays as it is; without one, the
// library then adds no log file of its own (it adds its default file only to a logger that
// has no appender), so the log is on stderr alone. Call on the main thread before the library
// starts up.
void enableConsoleLog(const std::string &level);

// Whether enableConsoleLog() moves the library's log to stderr: on POSIX systems; not on
// Windows, where the library writes its log itself and takes no second receiver.
bool consoleLogMovesLibraryLog();

// For a refused data directory: keeps log4cxx's own messages (e.g. its exception text when the
// log file cannot be opened) and the library's own note that it keeps no log file off the
// terminal; fc-collect then says in its own words what is wrong. Main thread, before the
// library starts up.
void quietLog4cxxMessages();

}  // namespace fccollect

#endif
