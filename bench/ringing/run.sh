#!/usr/bin/env bash
# Runs bench_ringing from a build folder (default build/): the installed
# program on a private desktop, once without and once with a notification
# server, then the playback tick to the first sample in rounds, side by side
# with an earlier build's `cmake --install` output when one is given; prints
# the figures docs/performance.md's ringing rows quote.
#
#   bench/ringing/run.sh [BUILD_DIR] [--rounds N] [--before DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    build="$1"
    shift
fi
cmake --build "$build" --target bench_ringing dormix >/dev/null
"$build/bench/ringing/bench_ringing" "$@"
