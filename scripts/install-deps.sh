#!/usr/bin/env bash
# Installs every Debian package Dormix needs to build, run and test, with
# every locale glibc ships (the date-time tests run under each). Quick when
# everything is present: apt-get update runs only when a package is missing.
set -euo pipefail

PACKAGES=(
    # build
    build-essential binutils cmake pkg-config clang libclang-rt-14-dev clang-format
    qt6-base-dev qt6-base-dev-tools libpulse-dev libsndfile1-dev libx11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # run
    pulseaudio locales locales-all tzdata
    # test harness: sound server tools, virtual display, window manager, tray host
    pulseaudio-utils xvfb xauth openbox trayer xdotool wmctrl x11-utils sox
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
    # desktop install (scripts/install-desktop.sh): checks the menu entries
    desktop-file-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
