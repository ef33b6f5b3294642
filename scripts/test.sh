#!/usr/bin/env bash
# The whole test suite: set up, build, and run every test through CTest; then the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on), the concurrency tests
# under ThreadSanitizer, and the fuzz targets for a bounded time. Any failure or sanitizer
# report fails the run. FC_TEST_QUICK=1 runs only the plain build's tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fc_ctest() {
    local dir=$1
    shift
    echo "== ctest in $dir $*"
    ctest --test-dir "$dir" --output-on-failure -j "$(fc_jobs)" "$@"
}

fc_ctest "$FC_BUILD_DIR"

# Benchmarks: each program once, briefly, so that they keep building and running (bench/run.sh
# prints the figures; nothing is compared here).
if [ -d "$FC_BUILD_DIR/bench" ]; then
    for program in "$FC_BUILD_DIR"/bench/fc_bench_*; do
        [ -x "$program" ] && [ -f "$program" ] || continue
        echo "== $(basename "$program") (brief)"
        report="$FC_BUILD_DIR/bench/$(basename "$program").json"
        USBCAMSDK_V4L2=0 FC_BENCH_MEMORY_ROUNDS=200 FC_BENCH_PREVIEW_MS=100 \
            "$program" --benchmark_min_time=0.001 --benchmark_format=json >"$report" 2>/dev/null
        if grep -q '"error_occurred": true' "$report"; then
            echo "benchmark failed: see $report" >&2
            exit 1
        fi
    done
fi
[ "${FC_TEST_QUICK:-0}" = 1 ] && exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fc_build "$FC_BUILD_DIR-asan" -DFC_SANITIZE=address
fc_ctest "$FC_BUILD_DIR-asan" -LE "nosanitizer"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
fc_build "$FC_BUILD_DIR-tsan" -DFC_SANITIZE=thread
fc_ctest "$FC_BUILD_DIR-tsan" -L "concurrency"

# Fuzzing: the SDK's answers (device count, enumeration records, video modes) through the
# whole client pass, with libFuzzer + ASan + UBSan. New inputs stay in the build tree.
fc_build "$FC_BUILD_DIR-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFC_FUZZ=ON \
    -DBUILD_TESTING=ON
mkdir -p "$FC_BUILD_DIR-fuzz/fuzz-corpus"
echo "== fuzzing for ${FC_FUZZ_SECONDS:-60} s"
"$FC_BUILD_DIR-fuzz/tests/fuzz/fc_sdk_answers_fuzzer" -max_total_time="${FC_FUZZ_SECONDS:-60}" \
    -max_len=84000 -print_final_stats=1 \
    "$FC_BUILD_DIR-fuzz/fuzz-corpus" "$FC_SOURCE_DIR/tests/fuzz/corpus"
