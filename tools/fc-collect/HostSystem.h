// HostSystem.h - the few facts and settings of the host system that fc-collect's commands use:
// posix/HostSystem.cpp, windows/HostSystem.cpp.
#ifndef FC_COLLECT_HOSTSYSTEM_H
#define FC_COLLECT_HOSTSYSTEM_H

#include <filesystem>
#include <string>

namespace fccollect {

// This computer's name ("" when it cannot be had).
std::string hostName();

// The short name of a stop signal: "INT" for SIGINT, "TERM" for SIGTERM.
const char *signalName(int signal);

// Sets the environment variable name to value in this process (for the library it loads).
void setEnvironment(const char *name, const std::string &value);

// Gives the file at `from` the second name `to`, never replacing an existing `to`: 0, or an
// errno value (EEXIST when `to` exists).
int addName(const std::filesystem::path &from, const std::filesystem::path &to);

// Removes the name `path` of a file: 0, or an errno value.
int removeName(const std::filesystem::path &path);

}  // namespace fccollect

#endif  // FC_COLLECT_HOSTSYSTEM_H
