#include "ProcessCensus.h"

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>

namespace fcrel {
namespace {

// Closes a directory stream of opendir.
struct DirCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

// Entries of a directory other than "." and ".."; -1 when it cannot be listed.
int countEntries(const char *path) {
    std::unique_ptr<DIR, DirCloser> directory(::opendir(path));
    if (!directory) return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    return count;
}

// VmRSS of /proc/self/status in KiB; -1 when it cannot be read.
long readResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

}  // namespace

ProcessCensus ProcessCensus::now() {
    // Hand the allocator's free pages back first, so that resident memory counts what the
    // process holds rather than what the allocator keeps cached for it.
    ::malloc_trim(0);
    ProcessCensus census;
    census.fileDescriptors = countEntries("/proc/self/fd") - 1;  // the listing's own descriptor
    census.threads = countEntries("/proc/self/task");
    census.residentKiB = readResidentKiB();
    return census;
}

std::ostream &operator<<(std::ostream &out, const ProcessCensus &census) {
    return out << census.fileDescriptors << " fds, " << census.threads << " threads, "
               << census.residentKiB << " KiB resident";
}

}  // namespace fcrel
