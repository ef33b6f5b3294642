// ConsoleLog.cpp (Windows) - the library's log stays in its log file: the Windows build of the
// library writes its records itself (no log4cxx), and its writer takes no second receiver from
// outside the DLL. --log-level says so.
#include "ConsoleLog.h"

#include <iostream>

namespace fccollect {

void enableConsoleLog(const std::string &level) {
    std::cerr << "fc-collect: --log-level " << level
              << ": the Windows build keeps the library's log in FaceCollection.log only"
              << std::endl;
}

bool consoleLogMovesLibraryLog() { return false; }

void quietLog4cxxMessages() {}

}  // namespace fccollect
