/*
 * Compares the process's CPU clock with the wall clock across a sleep, so the load measured comes
 * from other threads.
 */
#include "CpuShare.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace fcbench {

void measureCpuShare(benchmark::State &state, long millis) {
    double percent = 0;
    for (auto _ : state) {
        timespec cpuStart{};
        // This clock sums all threads, so the percentage can exceed 100.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        timespec cpuEnd{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // The nanosecond difference may be negative: 2.9 s to 3.1 s gives 1 - 0.8 = 0.2 s.
        const double cpu = static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) +
                           static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
        percent = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = percent;
}

}  // namespace fcbench
