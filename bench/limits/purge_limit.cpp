// purge_limit.cpp - the limit of the purge: the same tree removed the way `rm -rf` removes it,
// an unlinkat walk over directory descriptors (openat, readdir with d_type, unlinkat), in
// this process so that no process start is counted.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "BenchEnvironment.h"
#include "PurgeTree.h"
#include "Sizes.h"

namespace {

// Empties the directory open as fd (closing it), depth first; symbolic links are removed,
// never followed.
void removeContents(int fd) {
    DIR *directory = ::fdopendir(fd);
    if (directory == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (entry->d_type == DT_DIR) {
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) removeContents(child);
            ::unlinkat(fd, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name, 0);
        }
    }
    ::closedir(directory);
}

void limitPurge(benchmark::State &state, int files) {
    const std::string root = fcbench::environment().outDir() + "/purge-limit";
    for (auto _ : state) {
        fcbench::makePurgeTree(root, files);
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) removeContents(fd);
        ::rmdir(root.c_str());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (std::filesystem::exists(root)) {
            state.SkipWithError("the walk left the tree behind");
            break;
        }
    }
}

const bool gRegistered = [] {
    for (int files : fcbench::kPurgeFiles)
        benchmark::RegisterBenchmark(("limit/purge " + std::to_string(files) + " files").c_str(),
                                     limitPurge, files)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
