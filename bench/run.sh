#!/usr/bin/env bash
# Builds a Release tree (build-release/, or $FC_BENCH_BUILD_DIR), runs every benchmark program
# and prints one table: figure, ours, limit, ratio (medians of $FC_BENCH_REPETITIONS runs,
# default 5). Arguments go to every program (for instance --benchmark_min_time=0.01 for a
# quick pass, or --benchmark_filter=capture). The programs make their own temporary
# directories and Xvfb server; nothing of the user's is touched. fc_bench_process compares
# fc-collect with fswebcam, which is installed from Debian here when it is missing.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${FC_BENCH_BUILD_DIR:-$source_dir/build-release}
jobs=${FC_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${FC_BENCH_NO_BUILD:-0}" != 1 ]; then
    # The benchmarks come with BUILD_TESTING; only their programs are built.
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
        -DFC_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$build_dir" -j "$jobs" --target fc_bench_export fc_bench_component \
        fc_bench_frames fc_bench_preview fc_bench_camera fc_bench_memory fc_bench_process >/dev/null
fi
if ! command -v fswebcam >/dev/null 2>&1; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "bench: installing fswebcam, the process benchmark's limit" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        fswebcam >/dev/null || echo "bench: fswebcam could not be installed; its rows fail" >&2
fi
results=$(mktemp -d /tmp/fc-bench-results-XXXXXX)
trap 'rm -rf "$results"' EXIT
repetitions=${FC_BENCH_REPETITIONS:-5}
export USBCAMSDK_V4L2=0
for program in export component frames preview camera memory process; do
    echo "== fc_bench_$program" >&2
    # Repetitions in random order, so that a change of load hits a figure and its limit alike.
    # The preview's CPU share and the memory figures run once (set in the programs).
    "$build_dir/bench/fc_bench_$program" --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_out="$results/$program.json" --benchmark_out_format=json "$@" >&2
done
echo
python3 "$source_dir/bench/table.py" "$results"/*.json
