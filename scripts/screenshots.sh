#!/usr/bin/env bash
# Takes the README's pictures (docs/*.png) of the real program: the main
# window with a few alarms, the alarm editor, the options dialog, the about
# box, and a ringing alarm's notification as dunst draws it, on a private X
# display (Xvfb, openbox, trayer) and a private session bus.
#
#   bash scripts/screenshots.sh [BUILD_DIR]     (default: build-screenshots)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-screenshots}
DOCS=$ROOT/docs

# DORMIX_SCREENSHOTS_NO_BUILD=1 takes the program as BUILD_DIR holds it.
if [ -z "${DORMIX_SCREENSHOTS_NO_BUILD:-}" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j2 --target dormix >/dev/null
fi

# The main window's caption carries the version of the top-level project().
VERSION=$(sed -n 's/^project(Dormix VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
CAPTION="Dormix Version $VERSION"

WORK=$(mktemp -d /tmp/dormix-shots-XXXXXX)
PIDS=()
cleanup() {
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

cmake --install "$BUILD" --prefix "$WORK/dormix" >/dev/null

# The pictures of the README and of the software centre's page (the metainfo's
# screenshots: main-window.png and alarm-editor.png).
# A few alarms; times of day alone, read in the program's locale.
alarm() { # index description time enabled days(Sun..Sat as 7 digits)
    local days=$5 names=(Sunday Monday Tuesday Wednesday Thursday Friday Saturday)
    printf '[Dormi%s]\nDescription=%s\nTime=%s\nEnabled=%s\n' "$1" "$2" "$3" "$4"
    for i in 0 1 2 3 4 5 6; do printf '%s=%s\n' "${names[i]}" "${days:i:1}"; done
    printf 'SoundFile=%s\n' "/opt/dormix/Sounds/ding.wav"
}
{
    alarm 0 "Wake up" "06:45:00" 1 0111110
    alarm 1 "Weekend lie-in" "09:30:00" 1 1000001
    alarm 2 "Take the bins out" "19:00:00" 1 0001000
    alarm 3 "Piano lesson" "16:15:00" 0 0000010
} >"$WORK/dormix/Dormis.ini"

# A private sound server with one null sink, so that the options dialog
# lists a device.
mkdir -p -m 700 "$WORK/pulse-home" "$WORK/pulse-run"
echo "autospawn = no" >"$WORK/pulse-client.conf"
env -i HOME="$WORK/pulse-home" XDG_RUNTIME_DIR="$WORK/pulse-run" \
    XDG_CONFIG_HOME="$WORK/pulse-home/.config" PATH="$PATH" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    "--load=module-null-sink sink_name=s0" --load=module-native-protocol-unix \
    >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
    [ -S "$WORK/pulse-run/pulse/native" ] && break
    sleep 0.1
done
export PULSE_SERVER="unix:$WORK/pulse-run/pulse/native"
export PULSE_COOKIE="$WORK/pulse-home/.config/pulse/cookie"
export PULSE_CLIENTCONFIG="$WORK/pulse-client.conf"

# A private session bus that starts no service of its own, so that the
# notification goes to the dunst started below and nowhere else.
read -r DBUS_SESSION_BUS_ADDRESS BUS_PID < <(dbus-daemon --config-file="$ROOT/tests/support/desktop/no-activation-session.conf" \
    --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS
PIDS+=("$BUS_PID")

# The display: Xvfb picks a free number.
mkfifo "$WORK/displayfd"
exec 3<>"$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
read -r -t 15 NUMBER <&3
export DISPLAY=:$NUMBER
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --height 28 \
    --SetDockType true --transparent false >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 &&
        xwininfo -root -tree | grep -q '"panel"' && break
    sleep 0.1
done
sleep 1

LC_ALL=en_GB.UTF-8 "$WORK/dormix/dormix" >/dev/null 2>"$WORK/dormix.log" &
DORMIX=$!
PIDS+=("$DORMIX")

window() { # waits for a mapped window with this exact name
    for _ in $(seq 300); do
        local id
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window named $1" >&2
    cat "$WORK/dormix.log" >&2
    return 1
}
shot() { # window, file: the window with its frame
    sleep 0.8
    import -frame -window "$1" "$2"
    echo "wrote $2"
}

MAIN=$(window "$CAPTION")
xdotool windowmove "$MAIN" 40 40
sleep 0.5
# The pointer over the alarm list: no highlight, the list's hint below.
xdotool mousemove --window "$MAIN" 200 160
sleep 1.5
shot "$MAIN" "$DOCS/main-window.png"

eval "$(xdotool getwindowgeometry --shell "$MAIN")"
# The first alarm in the editor.
xdotool mousemove --window "$MAIN" 120 50 click --repeat 2 --delay 80 1
EDITOR=$(window "AlarmOptions")
shot "$EDITOR" "$DOCS/alarm-editor.png"
xdotool key Escape
sleep 0.5

# The toolbar's Options and About pictures, at the right end of the toolbar.
xdotool mousemove --window "$MAIN" $((WIDTH - 143)) 20 click 1
OPTIONS=$(window "Dormix Options")
shot "$OPTIONS" "$DOCS/options.png"
xdotool key Escape
sleep 0.5

xdotool mousemove --window "$MAIN" $((WIDTH - 83)) 20 click 1
ABOUT=$(window "About Dormix")
shot "$ABOUT" "$DOCS/about.png"
xdotool key Return
sleep 0.5

wmctrl -c "$CAPTION"
sleep 1
wait "$DORMIX" || true

# A ringing alarm's notification: dunst, with its stock look, as the
# notification server; Dormix started again with one alarm due two seconds
# later (it rings at the first tick, five seconds after the start) and a
# long quiet tone, so that it still rings when the picture is taken.
dunst -config /etc/xdg/dunst/dunstrc >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
    dunstctl is-paused >/dev/null 2>&1 && break
    sleep 0.1
done
sox -n -r 44100 -c 2 "$WORK/ring.wav" synth 60 sine 440 vol 0.1
due=$(date -d '+2 seconds' +%s)
weekday=$(date -d "@$due" +%w)
days=0000000
days="${days:0:weekday}1${days:weekday+1}"
{
    alarm 0 "Wake up" "$(date -d "@$due" +%H:%M:%S)" 1 "$days" | sed '$d'
    printf 'SoundFile=%s\n' "$WORK/ring.wav"
} >"$WORK/dormix/Dormis.ini"
LC_ALL=en_GB.UTF-8 "$WORK/dormix/dormix" >/dev/null 2>"$WORK/dormix.log" &
DORMIX=$!
PIDS+=("$DORMIX")
for _ in $(seq 200); do
    [ "$(dunstctl count displayed 2>/dev/null)" = 1 ] && break
    sleep 0.1
done
NOTIFICATION=$(xdotool search --onlyvisible --class Dunst | head -n1)
sleep 0.5
import -window "$NOTIFICATION" "$WORK/ringing.png"
convert "$WORK/ringing.png" -strip -define png:compression-level=9 "$DOCS/ringing.png"
echo "wrote $DOCS/ringing.png"
# The close box stops the sound and closes Dormix.
wmctrl -c "$CAPTION"
wait "$DORMIX" || true
