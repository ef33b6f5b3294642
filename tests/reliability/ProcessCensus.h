// ProcessCensus.h - what this process holds now: open file descriptors, threads and resident
// memory, as Linux reports them under /proc/self.
//
// The soak compares two censuses taken far apart to find handles, threads or memory that each
// cycle leaves behind. Plain value; take it on any thread.
#ifndef TESTS_RELIABILITY_PROCESSCENSUS_H
#define TESTS_RELIABILITY_PROCESSCENSUS_H

#include <ostream>

namespace fcrel {

struct ProcessCensus {
    int fileDescriptors = 0;  // entries of /proc/self/fd, without the one used to list them
    int threads = 0;          // entries of /proc/self/task
    long residentKiB = 0;     // VmRSS of /proc/self/status

    static ProcessCensus now();
};

std::ostream &operator<<(std::ostream &out, const ProcessCensus &census);

}  // namespace fcrel

#endif  // TESTS_RELIABILITY_PROCESSCENSUS_H
