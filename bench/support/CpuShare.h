// CpuShare.h - how much of one core this process uses while a benchmark's subject runs by
// itself (a preview channel drawing, say).
#ifndef FC_BENCH_CPUSHARE_H
#define FC_BENCH_CPUSHARE_H

#include <benchmark/benchmark.h>

namespace fcbench {

// Each iteration sleeps for millis and is timed as that wall time; the process's CPU time over
// the last one, as a percentage of one core, goes into the counter "cpu_percent". Main thread.
void measureCpuShare(benchmark::State &state, long millis);

}  // namespace fcbench

#endif
