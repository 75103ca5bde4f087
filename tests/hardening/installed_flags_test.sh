#!/usr/bin/env bash
# The installed program carries the hardening it is built with: a
# position-independent executable, full RELRO (a GNU_RELRO segment and
# immediate binding), the stack protector, and, where the build optimises,
# fortified libc calls (*_chk).
# Usage: installed_flags_test.sh CMAKE BUILD_DIR BUILD_TYPE
set -euo pipefail

cmake="$1"
build="$2"
type="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}

command -v readelf >/dev/null || { echo "FAIL: readelf missing (binutils)" >&2; exit 1; }
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
exe="$work/prefix/dormix"
[ -x "$exe" ] || { echo "FAIL: nothing installed at $exe" >&2; exit 1; }

readelf -hW "$exe" >"$work/header"
readelf -lW "$exe" >"$work/segments"
readelf -dW "$exe" >"$work/dynamic"
readelf --dyn-syms -W "$exe" >"$work/symbols"

check "ELF type DYN (position independent)" grep -Eq '^ *Type: +DYN' "$work/header"
check "PIE flag in FLAGS_1" grep -Eq '\(FLAGS_1\).*\bPIE\b' "$work/dynamic"
check "GNU_RELRO segment" grep -Eq '^ *GNU_RELRO ' "$work/segments"
check "immediate binding (BIND_NOW or NOW)" \
    grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' "$work/dynamic"
check "stack protector (__stack_chk_fail)" grep -Eq ' __stack_chk_fail(@|$)' "$work/symbols"
if [ "$type" != "Debug" ]; then
    check "fortified calls (__*_chk)" grep -Eq ' __[a-z0-9_]+_chk(@|$)' "$work/symbols"
    grep -Eo ' __[a-z0-9_]+_chk(@|$)' "$work/symbols" | sort -u | tr -d ' @' | paste -sd' ' |
        sed 's/^/  fortified: /'
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed on $exe" >&2
    exit 1
fi
