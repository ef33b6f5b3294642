// inbox_files.cpp - the POSIX forms of the hot-plug protocol's file operations.
#include "hotplug/inbox_files.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace usbcam {

long thisProcessId() { return static_cast<long>(::getpid()); }

std::string thisProgramName() { return program_invocation_short_name; }

std::string inboxFilePath(const std::string &directory, const std::string &name) {
    return directory + "/" + name;
}

bool claimInboxFile(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeInboxFile(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool isInboxDirectory(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace usbcam
