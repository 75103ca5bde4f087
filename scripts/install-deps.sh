#!/usr/bin/env bash
# Installs the Debian packages Dormix needs: by default what building and
# running it take (scripts/run.sh, scripts/install-desktop.sh); with --test
# also what the tests, benchmarks and fuzz targets add (scripts/test.sh),
# among them every locale glibc ships (the date-time tests run under each);
# with --test-build only the part of that which building the tests and
# benchmarks takes (scripts/test.sh installs the rest beside its first build).
# Quick when everything is present: apt-get update runs only when a package
# is missing. --list prints the chosen packages instead of installing them.
set -euo pipefail

# Build and run: the compiler and CMake, Qt Widgets (with its X11 platform
# plugin), the PulseAudio client and libsndfile, Xlib, the X session
# management libraries (libSM, libICE: the program's own XSMP client); locale
# and time-zone data for the date-time texts and the zone watch; the desktop
# install checks its menu entry. Qt's translation tools make the program's
# translations; Qt's own translations give its standard buttons in the
# desktop's language.
RUN_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev libpulse-dev libsndfile1-dev libx11-dev libsm-dev libice-dev
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    locales tzdata
    desktop-file-utils
)

# Building the tests and benchmarks: GoogleTest and Google Benchmark (the X
# session manager's side of XSMP, spoken by a test's own session manager to
# the program's session client, comes with the build set's libSM and libICE).
TEST_BUILD_PACKAGES=(
    binutils libgtest-dev libgmock-dev libbenchmark-dev
)

# Running them.
TEST_PACKAGES=(
    # the fuzz build: clang with its fuzzer runtime; clang-format
    clang libclang-rt-14-dev clang-format
    # the first sound server the sound tests run on, and every locale
    pulseaudio locales-all
    # test harness: sound server tools, virtual display, window manager, tray host
    pulseaudio-utils xvfb xauth openbox trayer xdotool wmctrl x11-utils sox
    # a virtual display split into monitors (xrandr --setmonitor)
    x11-xserver-utils
    # the second sound server the sound tests run on: PipeWire, its PulseAudio
    # service and session manager, on a private session bus
    pipewire pipewire-pulse wireplumber dbus-daemon
    # watches which files the program opens (sound files, help pictures)
    strace
    imagemagick procps
    # desktop sessions in tests: a private session bus, xfce4-panel as a
    # StatusNotifierItem tray host (its settings through xfconf), a headless
    # Wayland compositor with XWayland, and Qt's Wayland plugin (so that Qt
    # could choose Wayland there)
    dbus dbus-x11 xfce4-panel xfconf weston xwayland qt6-wayland
    # hostile-input and time-zone tests: a private mount namespace over /proc
    # or /etc/localtime (unshare, mount), a path beyond PATH_MAX walked with
    # perl (which files the program opens is watched with strace, above)
    util-linux mount perl-base
    # a notification server on a test's private session bus (dunst, driven by
    # dunstctl) and a client to compare with (notify-send)
    dunst libnotify-bin
    # system services mocked on a private system bus (logind) and session bus
    # (the screen saver); a screen reader's view through AT-SPI on a private
    # bus; the software centre's metadata checked as the centres read it
    python3-dbusmock at-spi2-core python3-pyatspi appstream
)

test=0
test_build=0
list=0
for arg in "$@"; do
    case "$arg" in
    --test) test=1 test_build=1 ;;
    --test-build) test_build=1 ;;
    --list) list=1 ;;
    *)
        echo "usage: $0 [--test | --test-build] [--list]" >&2
        exit 2
        ;;
    esac
done

packages=("${RUN_PACKAGES[@]}")
if [ "$test_build" -eq 1 ]; then packages+=("${TEST_BUILD_PACKAGES[@]}"); fi
if [ "$test" -eq 1 ]; then packages+=("${TEST_PACKAGES[@]}"); fi
if [ "$list" -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
