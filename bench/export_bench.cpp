// export_bench.cpp - an export call once the operator exists, through libFaceCollection.so as a
// client calls it, beside the same call shape into another shared library that returns an
// atomic load.
#include <benchmark/benchmark.h>

#include "FaceCollection/FaceCollection.h"
#include "limits/atomic_call.h"

namespace {

void oursGetLastError(benchmark::State &state) {
    FaceCollection::FCGetLastError();  // makes the operator
    for (auto _ : state) {
        benchmark::DoNotOptimize(FaceCollection::FCGetLastError());
    }
}
BENCHMARK(oursGetLastError)->Name("ours/export FCGetLastError");

void limitAtomicLoadCall(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(fcbench::atomicLoadCall());
    }
}
BENCHMARK(limitAtomicLoadCall)->Name("limit/export FCGetLastError");

}  // namespace
