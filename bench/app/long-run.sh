#!/usr/bin/env bash
# Rings many short alarms in a row on the installed program (1000 by default;
# a private PulseAudio null sink, a private dunst on a private session bus,
# Xvfb with openbox and trayer) and prints what it holds after the 10th alarm
# and after the last: VmRSS, file descriptors by kind, bus match rules. Ends
# with "flat: yes" when memory grew by at most 1 MiB and no descriptor, bus
# connection or match rule was left behind. Takes about ten minutes for 1000.
#
#   bench/app/long-run.sh [BUILD_DIR] [--alarms N] [--per-second K]
#
# --per-second 2 (the default) rings each of the last 990 at its own tick;
# --per-second 1000 puts them all at one second, rung in one turn.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    build="$1"
    shift
fi
cmake --build "$build" --target bench_long_run dormix >/dev/null
"$build/bench/app/bench_long_run" "$@"
