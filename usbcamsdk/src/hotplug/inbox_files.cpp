// inbox_files.cpp - the POSIX forms of the hot-plug protocol's file operations.
#include "hotplug/inbox_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "fc/common/file_descriptor.h"

namespace usbcam {

long thisProcessId() { return static_cast<long>(::getpid()); }

std::string thisProgramName() { return program_invocation_short_name; }

std::string inboxFilePath(const std::string &directory, const std::string &name) {
    return directory + "/" + name;
}

namespace {

// The directory of an inbox file's path, opened without following a link at its last name, and
// the file's name in it: an inbox swapped for a link is never entered.
struct InboxEntry {
    FileDescriptor directory;
    std::string name;
};
InboxEntry inboxEntry(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    return InboxEntry{
        FileDescriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
        slash == std::string::npos ? path : path.substr(slash + 1)};
}

}  // namespace

bool claimInboxFile(const std::string &from, const std::string &to) {
    const InboxEntry source = inboxEntry(from);
    const InboxEntry target = inboxEntry(to);
    return source.directory.get() >= 0 && target.directory.get() >= 0 &&
           ::renameat(source.directory.get(), source.name.c_str(), target.directory.get(),
                      target.name.c_str()) == 0;
}

bool removeInboxFile(const std::string &path) {
    const InboxEntry entry = inboxEntry(path);
    return entry.directory.get() >= 0 &&
           ::unlinkat(entry.directory.get(), entry.name.c_str(), 0) == 0;
}

bool isInboxDirectory(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace usbcam
