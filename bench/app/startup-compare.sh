#!/usr/bin/env bash
# Start-up of two installed builds side by side, in one run: exec to window
# mapped with 1000 alarms (bench/app/idle-usage.sh), the two started in turn
# so that a busy spell of the machine falls on both alike.
#
#   bench/app/startup-compare.sh BEFORE_DIR AFTER_DIR [ROUNDS]
#
# BEFORE_DIR and AFTER_DIR hold `cmake --install` output. Prints every
# figure, then the median of each and the change of AFTER against BEFORE.
set -euo pipefail
cd "$(dirname "$0")/../.."

before="$1"
after="$2"
rounds="${3:-9}"
declare -a times_before times_after
for ((r = 1; r <= rounds; r++)); do
    for which in before after; do
        dir="$before"
        [ "$which" = after ] && dir="$after"
        ms=$(timeout 120 bash bench/app/idle-usage.sh "$dir" 0 1000 |
            sed -n 's/^start-up to window mapped: \([0-9]*\) ms.*/\1/p')
        echo "round $r $which: $ms ms"
        if [ "$which" = before ]; then times_before+=("$ms"); else times_after+=("$ms"); fi
    done
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
mb=$(median "${times_before[@]}")
ma=$(median "${times_after[@]}")
echo "median before: $mb ms (of $rounds; ${times_before[*]})"
echo "median after:  $ma ms (of $rounds; ${times_after[*]})"
awk -v b="$mb" -v a="$ma" 'BEGIN {printf "change: %+.1f %%\n", 100 * (a - b) / b}'
