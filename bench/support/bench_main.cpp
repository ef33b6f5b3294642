// bench_main.cpp - main of every benchmark program: the private environment, then the
// registered benchmarks.
#include <benchmark/benchmark.h>

#include "BenchEnvironment.h"

int main(int argc, char **argv) {
    fcbench::BenchEnvironment environment;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
