// HostSystem.cpp (Windows) - the computer's name, the stop signals' short names, the
// environment.
#include "HostSystem.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace fccollect {

// This computer's NetBIOS name.
std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = sizeof name;
    if (!::GetComputerNameA(name, &length)) return "";
    return std::string(name, length);
}

// "INT" for SIGINT (Ctrl+C), "TERM" for SIGTERM (Ctrl+Break, the console closed).
const char *signalName(int signal) {
    return signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "UNKNOWN";
}

void setEnvironment(const char *name, const std::string &value) { _putenv_s(name, value.c_str()); }

}  // namespace fccollect
