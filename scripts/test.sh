#!/usr/bin/env bash
# The whole test suite: set up, build, and run every test through CTest, then check the install
# (a temporary prefix; example client with find_package and pkg-config); then the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on), the concurrency tests
# under ThreadSanitizer, the fuzz target for a bounded time, and last the Debian packages,
# installed, used and removed. Any failure or sanitizer report fails the run. The last line sums
# up the whole run. FC_TEST_QUICK=1 runs only the plain build's tests and the install check.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fc_results=()
fc_step="set-up"
fc_summary() {
    local status=$?
    local results="nothing ran"
    if [ ${#fc_results[@]} -gt 0 ]; then
        results=$(printf '%s; ' "${fc_results[@]}")
        results=${results%; }
    fi
    local took="in $SECONDS s on $(fc_jobs) jobs"
    if [ "$status" -eq 0 ]; then
        echo "test run passed $took: $results"
    else
        echo "test run FAILED in $fc_step $took: $results"
    fi
}
# Each stage's time goes into its part of the summary: fc_stage_begin, then fc_stage_result TEXT
# adds "TEXT (N s)" with the seconds since.
fc_stage_begin() { fc_stage_started=$SECONDS; }
fc_stage_result() { fc_results+=("$1 ($((SECONDS - fc_stage_started)) s)"); }
fc_stage_begin
trap fc_summary EXIT
# A run stopped by a signal is a failed run: the summary line must not say it passed.
trap 'exit 143' TERM
trap 'exit 130' INT

# Runs the tests of one build directory: fc_ctest DIR [ctest options...]
fc_ctest() {
    local dir=$1 name
    name=$(basename "$dir")
    shift
    fc_step="ctest in $name"
    echo "test: ctest in $name${*:+ $*} (log: $dir/ctest.log)"
    local status=0
    local started=$SECONDS
    ctest --test-dir "$dir" --output-on-failure -j "$(fc_jobs)" "$@" >"$dir/ctest.log" 2>&1 ||
        status=$?
    local seconds=$((SECONDS - started))
    local line failed total
    line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$dir/ctest.log" || true)
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    if [ "$status" -ne 0 ] || [ -z "$line" ]; then
        cat "$dir/ctest.log"
        fc_results+=("$name ${failed:-?} of ${total:-?} tests FAILED")
        return 1
    fi
    echo "test: $name: $total of $total tests passed in $seconds s"
    fc_results+=("$name $total/$total tests passed (build ${fc_last_build_seconds:-0} s, tests $seconds s)")
    fc_last_build_seconds=0
}

fc_install_packages "${fc_build_packages[@]}" "${fc_test_packages[@]}"
fc_stage_result "set-up"
fc_step="build $(basename "$FC_BUILD_DIR")"
fc_build "$FC_BUILD_DIR" -DBUILD_TESTING=ON
fc_ctest "$FC_BUILD_DIR"
fc_step="install check"
fc_stage_begin
"$FC_SOURCE_DIR/scripts/check-install.sh" "$FC_BUILD_DIR"
fc_stage_result "install check passed"
# Benchmarks: each program once, briefly, so that they keep building and running (bench/run.sh
# prints the figures; nothing is compared here).
fc_step="benchmarks"
fc_stage_begin
if [ -d "$FC_BUILD_DIR/bench" ]; then
    fc_bench_count=0
    for program in "$FC_BUILD_DIR"/bench/fc_bench_*; do
        [ -x "$program" ] && [ -f "$program" ] || continue
        echo "test: benchmark $(basename "$program"), briefly"
        report="$FC_BUILD_DIR/bench/$(basename "$program").json"
        USBCAMSDK_V4L2=0 FC_BENCH_MEMORY_ROUNDS=200 FC_BENCH_PREVIEW_MS=100 \
            "$program" --benchmark_min_time=0.001 --benchmark_format=json >"$report" 2>/dev/null
        if grep -q '"error_occurred": true' "$report"; then
            echo "benchmark failed: see $report" >&2
            exit 1
        fi
        fc_bench_count=$((fc_bench_count + 1))
    done
    fc_stage_result "$fc_bench_count benchmark programs ran"
fi
if [ "${FC_TEST_QUICK:-0}" = 1 ]; then
    fc_results+=("quick run: no sanitizer builds, fuzzing or deb check")
    exit 0
fi

# The build without the face check: fc-collect's check and --face say so, the rest works.
fc_build "$FC_BUILD_DIR-noface" -DFC_FACE_CHECK=OFF \
    "-DFC_SKIP_TEST_DIRS=support;usbcamsdk;FaceCollection;facecheck;reliability;fuzz"
fc_ctest "$FC_BUILD_DIR-noface" -L tools

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fc_step="build $(basename "$FC_BUILD_DIR-asan")"
fc_build "$FC_BUILD_DIR-asan" -DFC_SANITIZE=address -DBUILD_TESTING=ON -DFC_BUILD_BENCHMARKS=OFF
fc_ctest "$FC_BUILD_DIR-asan" -LE "nosanitizer"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
fc_step="build $(basename "$FC_BUILD_DIR-tsan")"
# Only the programs of the concurrency tests are built (the others would not run here).
fc_build "$FC_BUILD_DIR-tsan" -DFC_SANITIZE=thread -DBUILD_TESTING=ON -DFC_BUILD_BENCHMARKS=OFF \
    -- fc_component_tests fc_operator_instance_tests fc_race_tests
fc_ctest "$FC_BUILD_DIR-tsan" -L "concurrency"

# Fuzzing: the SDK's answers (device count, enumeration records, video modes) through the
# whole client pass, with libFuzzer + ASan + UBSan. Only the fuzz target is built with clang.
# New inputs stay in the build tree.
fuzz_dir=$FC_BUILD_DIR-fuzz
fc_step="build $(basename "$fuzz_dir")"
fc_stage_begin
fc_build "$fuzz_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFC_FUZZ=ON \
    -DBUILD_TESTING=ON -DFC_BUILD_BENCHMARKS=OFF -- fc_sdk_answers_fuzzer \
    fc_devices_file_fuzzer fc_camera_file_fuzzer fc_hotplug_request_fuzzer
mkdir -p "$fuzz_dir/fuzz-corpus"
fc_step="fuzzing"
echo "test: fuzzing for ${FC_FUZZ_SECONDS:-60} s (log: $fuzz_dir/fuzz.log)"
if ! "$fuzz_dir/tests/fuzz/fc_sdk_answers_fuzzer" -max_total_time="${FC_FUZZ_SECONDS:-60}" \
    -max_len=84000 -print_final_stats=1 \
    "$fuzz_dir/fuzz-corpus" "$FC_SOURCE_DIR/tests/fuzz/corpus" >"$fuzz_dir/fuzz.log" 2>&1; then
    tail -n 80 "$fuzz_dir/fuzz.log"
    fc_results+=("fuzzing FAILED")
    exit 1
fi
fuzz_runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$fuzz_dir/fuzz.log")
echo "test: fuzzing: ${fuzz_runs:-?}, no failure"
fc_stage_result "fuzzing ${fuzz_runs:-?}, no failure, with the fuzz build"

# The SDK's JSON inputs, 20 s each: the devices file, a camera file, a hot-plug request.
for fc_input in devices:devices_file camera:camera_file request:hotplug_request; do
    fc_corpus="${fc_input%%:*}" fc_target="${fc_input#*:}"
    mkdir -p "$fuzz_dir/fuzz-corpus-$fc_corpus"
    fc_step="fuzzing $fc_target"
    fc_stage_begin
    echo "test: fuzzing $fc_target for ${FC_INPUT_FUZZ_SECONDS:-20} s (log: $fuzz_dir/fuzz-$fc_target.log)"
    if ! "$fuzz_dir/tests/fuzz/fc_${fc_target}_fuzzer" -max_total_time="${FC_INPUT_FUZZ_SECONDS:-20}" \
        -max_len=262144 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
        "$fuzz_dir/fuzz-corpus-$fc_corpus" "$FC_SOURCE_DIR/tests/fuzz/corpus-$fc_corpus" \
        >"$fuzz_dir/fuzz-$fc_target.log" 2>&1; then
        tail -n 80 "$fuzz_dir/fuzz-$fc_target.log"
        fc_results+=("fuzzing $fc_target FAILED")
        exit 1
    fi
    fuzz_runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' \
        "$fuzz_dir/fuzz-$fc_target.log")
    echo "test: fuzzing $fc_target: ${fuzz_runs:-?}, no failure"
    fc_stage_result "fuzzing $fc_target ${fuzz_runs:-?}, no failure"
done

# The Windows build: cross-built with MinGW-w64, its tests run under Wine.
source "$FC_SOURCE_DIR/scripts/test-windows.sh"
fc_test_windows

# Last: the Debian packages, installed into /usr and removed again. Nothing runs from the build
# trees after this, so the installed libraries cannot stand in for theirs.
fc_step="deb check"
fc_stage_begin
"$FC_SOURCE_DIR/scripts/check-deb.sh" "$FC_BUILD_DIR-deb"
fc_stage_result "deb check passed"
