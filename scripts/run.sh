#!/usr/bin/env bash
# Installs what building and running need (not the test harness), builds
# Dormix without its tests and benchmarks, installs it into out/dormix (a
# self-contained folder) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMIX_TESTS=OFF -DDORMIX_BENCH=OFF \
    >/dev/null
cmake --build build-run -j"$(nproc)" --target dormix
cmake --install build-run --prefix out/dormix >/dev/null
exec out/dormix/dormix
