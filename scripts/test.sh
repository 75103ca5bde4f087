#!/usr/bin/env bash
# Installs what building, running and testing need (install-deps.sh --test;
# what only running the tests takes installs beside the first build), builds
# and runs every test: the normal build, the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short bounded run of
# every fuzz target.
#
# DORMIX_TEST_STAGES picks stages (default "main asan fuzz").
# Tests start their own services (a private PulseAudio and a private PipeWire
# with null sinks, Xvfb with a window manager and a tray host) and stop them
# afterwards.
#
# Once the normal build is there, three things run side by side: its tests,
# its ten-minute soak test (label "soak"), and the sanitizer build. Everything
# after the normal build's own tests runs at a lower priority, so that it does
# not hold up the tests that time sounds and clicks; the sanitizer build's and
# the soak's output come when they are waited for.
set -euo pipefail
cd "$(dirname "$0")/.."

stages="${DORMIX_TEST_STAGES:-main asan fuzz}"
jobs="$(nproc)"
fuzz_seconds="${DORMIX_FUZZ_SECONDS:-30}"

# Jobs started beside the others, each in a session of its own: a failure
# ends them with whatever they started.
beside=()
trap 'for job in "${beside[@]}"; do kill -- "-$job" 2>/dev/null || true; done' EXIT
start_beside() { # log, command...
    local log="$1"
    shift
    setsid "$@" >"$log" 2>&1 &
    beside+=("$!")
    last_beside=$!
}
wait_beside() { # pid, log, what, lines to show when it passed (all: the whole log)
    local status=0 job kept=()
    wait "$1" || status=$?
    for job in "${beside[@]}"; do
        [ "$job" = "$1" ] || kept+=("$job")
    done
    beside=("${kept[@]}")
    echo "== $3"
    if [ "$status" -ne 0 ] || [ "$4" = all ]; then
        cat "$2"
    else
        tail -n "$4" "$2"
    fi
    rm -f "$2"
    return "$status"
}

bash scripts/install-deps.sh --test-build
# The servers, desktops, locales and clang that only the tests and the fuzz
# stage use: installed while the first build compiles (and never cut short).
tools_log="$(mktemp)"
bash scripts/install-deps.sh --test >"$tools_log" 2>&1 &
tools_pid=$!
tools_ready() {
    [ -z "$tools_pid" ] && return 0
    local status=0
    wait "$tools_pid" || status=$?
    tools_pid=""
    echo "== test tools"
    cat "$tools_log"
    rm -f "$tools_log"
    return "$status"
}

has_stage() { [[ " $stages " == *" $1 "* ]]; }

later=()
if has_stage main; then
    echo "== build (build/)"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMIX_TESTS=ON -DDORMIX_BENCH=ON >/dev/null
    cmake --build build -j"$jobs"
    tools_ready
    later=(nice -n 10)
    soak_log="$(mktemp)"
    start_beside "$soak_log" ctest --test-dir build --output-on-failure --timeout 1200 -L soak
    soak_pid=$last_beside
fi
tools_ready

if has_stage asan; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDORMIX_SANITIZE=ON -DDORMIX_BENCH=OFF >/dev/null
    asan_log="$(mktemp)"
    start_beside "$asan_log" "${later[@]}" cmake --build build-asan -j"$jobs"
    asan_pid=$last_beside
fi

if has_stage main; then
    echo "== test (build/)"
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900 -LE soak
fi

if has_stage asan; then
    wait_beside "$asan_pid" "$asan_log" "build under ASan/UBSan (build-asan/)" 3
    echo "== test under ASan/UBSan (build-asan/)"
    # The tests that run once per sound server run under the sanitizers on
    # PulseAudio only: PipeWire's pulse service takes the same paths through
    # Dormix's code (the normal build runs them on both). A parameterised
    # test's name ends in a comment on its parameter, after a space.
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "${later[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1800 -LE soak \
        -E '/PipeWire($| )'
fi

if has_stage fuzz; then
    echo "== fuzz targets, ${fuzz_seconds}s each (build-fuzz/)"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMIX_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    "${later[@]}" cmake --build build-fuzz -j"$jobs" --target fuzz_all
    # Side by side, each on a copy of its corpus; their ends are printed in turn.
    fuzz_out="$(mktemp -d)"
    fuzz_pids=()
    for target in $(find build-fuzz/fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
        name="$(basename "$target")"
        corpus="fuzz/corpus/${name#fuzz_}"
        mkdir "$fuzz_out/$name"
        [ -d "$corpus" ] && cp -r "$corpus"/. "$fuzz_out/$name"/
        "${later[@]}" "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
            -artifact_prefix=build-fuzz/ "$fuzz_out/$name" >"$fuzz_out/$name.log" 2>&1 &
        fuzz_pids+=("$!:$name")
    done
    fuzz_status=0
    for entry in "${fuzz_pids[@]}"; do
        name="${entry#*:}"
        echo "-- $name"
        if wait "${entry%%:*}"; then
            tail -n 3 "$fuzz_out/$name.log"
        else
            fuzz_status=1
            tail -n 40 "$fuzz_out/$name.log"
        fi
    done
    rm -rf "$fuzz_out"
    [ "$fuzz_status" -eq 0 ] || exit 1
fi

if has_stage main; then
    wait_beside "$soak_pid" "$soak_log" "soak test (build/)" all
fi
