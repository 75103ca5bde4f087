#!/usr/bin/env bash
# Start-up and memory of Dormix against the floor of a Qt Widgets program
# (bench_floor: a main window with a 1000-row check-box list, a tray icon and a
# one-second status-bar clock), and optionally against an earlier build of
# Dormix, side by side in one run on one private X display.
#
#   bench/app/startup-compare.sh [--before DIR] [--rounds N] FLOOR DORMIX_DIR
#
# FLOOR is the bench_floor program, DORMIX_DIR (and DIR) hold `cmake --install`
# output. The display is a private Xvfb with trayer as the notification area
# and no window manager, on a private session bus. Each round starts every
# program in turn (so that a busy spell of the machine falls on all alike)
# through bench_mapped, beside FLOOR: start-up is from the fork to the main
# window mapped (with the CPU time used until then, which a busy machine
# disturbs less), memory the resident set 10 s after the fork; Dormix reads an
# alarm file of 1000 alarms. Prints every figure, the medians, and Dormix's
# ratios to the floor: start-up as a factor, memory as the difference.
set -euo pipefail
cd "$(dirname "$0")/../.."

before=""
rounds=9
while [ $# -gt 2 ]; do
    case "$1" in
    --before) before="$2" ;;
    --rounds) rounds="$2" ;;
    *) break ;;
    esac
    shift 2
done
floor="$(realpath "$1")"
dormix="$2"
mapped="$(dirname "$floor")/bench_mapped"
settle=10

work="$(mktemp -d /tmp/dormix-compare-XXXXXX)"
pids=()
bus_pid=""
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Each Dormix in a folder of its own, with the same 1000 alarms every start.
. bench/app/alarm-file.sh
programs=(floor)
[ -z "$before" ] || programs+=(before)
programs+=(dormix)
declare -A source=([before]="$before" [dormix]="$dormix")
for which in "${programs[@]:1}"; do
    mkdir "$work/$which"
    cp -r "${source[$which]}"/. "$work/$which"/
    write_alarm_file "$work/$which" 1000
    cp "$work/$which/Dormis.ini" "$work/$which.alarms"
done

# The private session bus, X display and notification area.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
    paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 \
    --transparent false >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do xdotool search --classname trayer >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.5

mib() { awk -v k="$1" 'BEGIN {print k / 1024}'; }

# One start: "<ms> <CPU ms> <KiB>".
start() {
    local which="$1" out
    if [ "$which" = floor ]; then
        out=$(LC_ALL=C "$mapped" --memory-after "$settle" "Floor Version" "$floor")
    else
        rm -f "$work/$which/Dormix.ini"
        cp "$work/$which.alarms" "$work/$which/Dormis.ini"
        out=$(LC_ALL=C "$mapped" --memory-after "$settle" "Dormix Version" "$work/$which/dormix")
    fi
    echo "$(sed -n 's/^mapped_ms=//p' <<<"$out") $(sed -n 's/^cpu_ms=//p' <<<"$out")" \
        "$(sed -n 's/^rss_kib=//p' <<<"$out")"
}

declare -A times cpu memory
for ((r = 1; r <= rounds; r++)); do
    for which in "${programs[@]}"; do
        read -r ms used kib < <(start "$which")
        printf 'round %d %-6s %7.1f ms %7.1f MiB (CPU %.1f ms)\n' "$r" "$which" "$ms" \
            "$(mib "$kib")" "$used"
        times[$which]+="$ms "
        cpu[$which]+="$used "
        memory[$which]+="$kib "
    done
done

median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for which in "${programs[@]}"; do
    ms=$(median "${times[$which]}")
    kib=$(median "${memory[$which]}")
    used=$(median "${cpu[$which]}")
    printf 'median %-6s %7.1f ms %7.1f MiB (of %d; CPU %.1f ms)\n' "$which" "$ms" "$(mib "$kib")" \
        "$rounds" "$used"
    declare "ms_$which=$ms" "kib_$which=$kib" "cpu_$which=$used"
done
for which in "${programs[@]:1}"; do
    ms="ms_$which" kib="kib_$which" used="cpu_$which"
    awk -v w="$which" -v a="${!ms}" -v f="$ms_floor" -v m="${!kib}" -v g="$kib_floor" \
        -v c="${!used}" -v d="$cpu_floor" 'BEGIN {
        printf "ratio %-6s start-up %.2f x floor, memory %+.1f MiB over floor, CPU %.2f x floor\n",
            w, a / f, (m - g) / 1024, c / d
    }'
done
