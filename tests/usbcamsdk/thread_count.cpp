// thread_count.cpp - the number of threads of this process, from /proc/self/task.
#include <filesystem>

#include "sdk_fixture.h"

namespace sdktest {

int processThreads() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace sdktest
