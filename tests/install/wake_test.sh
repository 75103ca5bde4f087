#!/usr/bin/env bash
# The desktop install's --wake, from the current build tree in a private HOME:
#   with --wake the installed program carries the capability CAP_WAKE_ALARM
#            (getcap), and the script says what it does and that it needs root;
#   a user who is not root may then set a wake alarm through the program's
#            file capability, and not without it (a copy of the program's
#            capability on a small probe that arms one);
#   an install without --wake drops the capability again.
# Giving a file a capability needs root: skipped (77) otherwise.
# Usage: wake_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

repo="$1"
build="$2"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: setcap needs root"; exit 77; }
setcap_tool="$(PATH="$PATH:/usr/sbin:/sbin" command -v setcap)"
getcap_tool="$(PATH="$PATH:/usr/sbin:/sbin" command -v getcap)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME
prefix="$HOME/.local/share/dormix"

install_dormix() {
    if ! bash "$repo/scripts/install-desktop.sh" --build-dir "$build" --no-deps "$@" \
        >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        echo "FAIL: install-desktop.sh $* failed" >&2
        exit 1
    fi
}

install_dormix --wake
caps="$("$getcap_tool" "$prefix/dormix")"
[[ "$caps" == *cap_wake_alarm=ep* ]] || fail "no cap_wake_alarm on the installed program: '$caps'"
grep -q "CAP_WAKE_ALARM" "$work/install.log" || fail "the install did not say what --wake does"
grep -q "needs root" "$work/install.log" || fail "the install did not say that --wake needs root"
grep -q "wake the computer from sleep" "$work/install.log" || fail "no word of waking the computer"

# What the capability gives a user who is not root: a wake alarm. The probe
# carries the same capability as the program, then none.
probe="$work/probe"
cat >"$work/probe.c" <<'C'
#include <sys/timerfd.h>
#include <time.h>
int main(void) { return timerfd_create(CLOCK_REALTIME_ALARM, 0) >= 0 ? 0 : 1; }
C
if cc -o "$probe" "$work/probe.c" 2>"$work/cc.log"; then
    chmod 755 "$probe"
    "$setcap_tool" "$(sed 's/^[^ ]* //' <<<"$caps")" "$probe"
    setpriv --reuid=65534 --regid=65534 --clear-groups "$probe" ||
        fail "the program's capability does not let a user set a wake alarm"
    "$setcap_tool" -r "$probe"
    if setpriv --reuid=65534 --regid=65534 --clear-groups "$probe"; then
        fail "a user sets wake alarms without the capability: the check above proves nothing"
    fi
else
    fail "cannot build the probe: $(cat "$work/cc.log")"
fi

install_dormix
caps="$("$getcap_tool" "$prefix/dormix")"
[ -z "$caps" ] || fail "an install without --wake kept the capability: '$caps'"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "wake install checks passed"
