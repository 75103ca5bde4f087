#!/usr/bin/env bash
# The write a change to the list makes, with 1000 alarms: one alarm switched,
# then the alarm file written as at a change (the whole file to a temporary
# file, flushed to disk, renamed). Runs bench_app's WriteAtChange benchmark
# from a release build in build-bench/ (configured and built when needed)
# ROUNDS times (default 9) and prints the median wall time and CPU time of one
# write, with their ranges.
#
#   bench/app/write-at-change.sh [ROUNDS]
#
# The wall time includes the flush to disk: run it on a quiet machine. The file
# is written under TMPDIR (default /tmp); when that is a tmpfs, point TMPDIR at
# a folder on a real disk, where the program's files would be.
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds="${1:-9}"
build=build-bench
json="$(mktemp /tmp/dormix-write-at-change-XXXXXX.json)"
trap 'rm -f "$json"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORMIX_TESTS=ON -DDORMIX_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_app >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/app/bench_app" \
    --benchmark_filter='^BM_WriteAtChange_1000Alarms$' --benchmark_repetitions="$rounds" \
    --benchmark_format=json >"$json"

python3 - "$json" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def times(key):
    return sorted(b[key] * scale[b.get("time_unit", "ns")] for b in runs)
wall, cpu = times("real_time"), times("cpu_time")
print(f"write at a change, 1000 alarms (median of {len(runs)} rounds, "
      f"{runs[0]['iterations']} writes in the first):")
print(f"  wall {statistics.median(wall):.2f} ms (range {wall[0]:.2f}-{wall[-1]:.2f} ms)")
print(f"  CPU  {statistics.median(cpu):.2f} ms (range {cpu[0]:.2f}-{cpu[-1]:.2f} ms)")
print("  target: 10 ms wall")
PY
