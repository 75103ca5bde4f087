#!/usr/bin/env bash
# Installs what building, running and testing need (install-deps.sh --test),
# builds and runs every test: the normal build, the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short bounded run of
# every fuzz target.
#
# DORMIX_TEST_STAGES picks stages (default "main asan fuzz").
# Tests start their own services (a private PulseAudio and a private PipeWire
# with null sinks, Xvfb with a window manager and a tray host) and stop them
# afterwards.
#
# The ten-minute soak test (label "soak") runs last in the main stage's build,
# beside the later stages, which run at a lower priority so that they do not
# hold up its alarms; its output comes at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

stages="${DORMIX_TEST_STAGES:-main asan fuzz}"
jobs="$(nproc)"
fuzz_seconds="${DORMIX_FUZZ_SECONDS:-30}"

bash scripts/install-deps.sh --test

has_stage() { [[ " $stages " == *" $1 "* ]]; }

if has_stage main; then
    echo "== build and test (build/)"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMIX_TESTS=ON -DDORMIX_BENCH=ON >/dev/null
    cmake --build build -j"$jobs"
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900 -LE soak
    echo "== soak test (build/), beside what follows; its output comes at the end"
    soak_log="$(mktemp)"
    # In a session of its own, so that a failure below ends it with its
    # services.
    setsid ctest --test-dir build --output-on-failure --timeout 1200 -L soak >"$soak_log" 2>&1 &
    soak_pid=$!
    trap 'kill -- "-$soak_pid" 2>/dev/null || true' EXIT
fi
later=()
[ -n "${soak_pid:-}" ] && later=(nice -n 10)

if has_stage asan; then
    echo "== build and test under ASan/UBSan (build-asan/)"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDORMIX_SANITIZE=ON -DDORMIX_BENCH=OFF >/dev/null
    "${later[@]}" cmake --build build-asan -j"$jobs"
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "${later[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800 -LE soak
fi

if has_stage fuzz; then
    echo "== fuzz targets, ${fuzz_seconds}s each (build-fuzz/)"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMIX_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    "${later[@]}" cmake --build build-fuzz -j"$jobs" --target fuzz_all
    for target in $(find build-fuzz/fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
        name="$(basename "$target")"
        corpus="fuzz/corpus/${name#fuzz_}"
        work="$(mktemp -d)"
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        echo "-- $name"
        "${later[@]}" "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ "$work" 2>&1 | tail -n 3
        rm -rf "$work"
    done
fi

if [ -n "${soak_pid:-}" ]; then
    echo "== soak test (build/)"
    soak_status=0
    wait "$soak_pid" || soak_status=$?
    trap - EXIT
    cat "$soak_log"
    rm -f "$soak_log"
    exit "$soak_status"
fi
