// HostSystem.cpp (Windows) - the computer's name, the stop signals' short names, the
// environment.
#include "HostSystem.h"

#include <windows.h>

#include <cerrno>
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

// A hard link (CreateHardLinkW fails when `to` exists: nothing is replaced).
int addName(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS      ? EEXIST
           : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                                                                            : EACCES;
}

int removeName(const std::filesystem::path &path) {
    return ::_wunlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace fccollect
