#!/usr/bin/env bash
# Runs bench_ringing from a build folder (default build/): the installed
# program on a private desktop, once without and once with a notification
# server; prints the figures docs/performance.md's ringing rows quote.
#
#   bench/ringing/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
cmake --build "$build" --target bench_ringing dormix >/dev/null
"$build/bench/ringing/bench_ringing"
