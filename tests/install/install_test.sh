#!/usr/bin/env bash
# The desktop install for one user, in a private HOME, from the current build
# tree (no rebuild, no package installs):
#   install: program folder, launcher link on PATH, validated menu entry,
#            icons of the right sizes, the software centre's metainfo (the
#            installed entry, metainfo and icons validated together as a
#            software centre reads them), no autostart entry without the flag;
#   re-install with --autostart: the user's Dormis.ini and Dormix.ini are
#            kept, the autostart entry appears (the menu entry's command with
#            the program's --autostart option); without the flag it goes;
#   uninstall: everything installed goes, Dormis.ini and Dormix.ini stay;
#            --purge removes them and the folder;
#   XDG_DATA_HOME / XDG_CONFIG_HOME and a --prefix with blanks and quotes;
#   a file of the user's own at ~/.local/bin/dormix is never overwritten;
#   a launcher planted into a checkout's folder (with alarm files and a list
#            of its own): uninstall and install leave the checkout alone;
#   an install whose list predates its header: updated and removed as usual;
#   a list of installed files that names paths outside the install (through
#            "..", through a link, elsewhere): re-install and uninstall
#            --purge delete none of them.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

repo="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    "$@" || fail "$what"
}

command -v desktop-file-validate >/dev/null ||
    { echo "FAIL: desktop-file-validate missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v appstreamcli >/dev/null ||
    { echo "FAIL: appstreamcli missing (scripts/install-deps.sh)" >&2; exit 1; }
# The program's id (app_id), as the install scripts name their entries.
prefix="" data_home="" config_home="" launcher=""
# shellcheck source=../../scripts/desktop-manifest.sh
. "$repo/scripts/desktop-manifest.sh"

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME XDG_CONFIG_HOME

install_dormix() {
    if ! bash "$repo/scripts/install-desktop.sh" --build-dir "$build" --no-deps "$@" \
        >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        echo "FAIL: install-desktop.sh $* failed" >&2
        exit 1
    fi
}
uninstall_dormix() {
    if ! bash "$repo/scripts/uninstall-desktop.sh" "$@" >"$work/uninstall.log" 2>&1; then
        cat "$work/uninstall.log" >&2
        echo "FAIL: uninstall-desktop.sh $* failed" >&2
        exit 1
    fi
}

# The Exec value of a desktop entry, unescaped and unquoted (one argument).
exec_of() {
    local v
    v="$(sed -n 's/^Exec=//p' "$1")"
    v="${v//%%/%}"
    v="${v//\\\\/\\}"
    if [[ "$v" == \"*\" ]]; then
        v="${v:1:${#v}-2}"
        v="$(printf '%s' "$v" | sed 's/\\\([\\"`$]\)/\1/g')"
    fi
    printf '%s' "$v"
}

# check_installed DATA_HOME CONFIG_HOME PREFIX AUTOSTART(0/1)
check_installed() {
    local data="$1" config="$2" prefix="$3" autostart="$4"
    local launcher="$HOME/.local/bin/dormix"
    local entry="$data/applications/$app_id.desktop"
    local metainfo="$data/metainfo/$app_id.metainfo.xml"
    check "program installed" test -x "$prefix/dormix"
    check "default sound installed" cmp -s "$repo/data/Sounds/ding.wav" "$prefix/Sounds/ding.wav"
    check "launcher is a link" test -L "$launcher"
    check "launcher resolves to the installed program" \
        test "$(readlink -f "$launcher")" = "$(readlink -f "$prefix/dormix")"
    check "menu entry exists" test -f "$entry"
    if [ -f "$entry" ]; then
        desktop-file-validate "$entry" || fail "menu entry does not validate"
        check "menu entry starts the installed program" test "$(exec_of "$entry")" = "$prefix/dormix"
        check "menu entry names the icon" grep -qx 'Icon=dormix' "$entry"
    fi
    check "metainfo installed" test -f "$metainfo"
    check "no metainfo left in the program folder" test ! -e "$prefix/share"
    # The entry, the metainfo and the icons as a software centre reads them:
    # no error and no warning.
    rm -rf "$work/tree" && mkdir "$work/tree" && ln -s "$data" "$work/tree/share"
    if ! appstreamcli validate-tree --no-net --strict "$work/tree" \
        >"$work/appstream.log" 2>&1; then
        cat "$work/appstream.log" >&2
        fail "the installed tree does not validate for software centres"
    fi
    local icon size n=0
    for icon in "$repo"/src/gui/images/app-*.png; do
        size="${icon##*/app-}"
        size="${size%.png}"
        local installed="$data/icons/hicolor/${size}x${size}/apps/dormix.png"
        check "icon $size installed" cmp -s "$icon" "$installed"
        if [ -f "$installed" ]; then
            check "icon in ${size}x${size} is ${size}x${size}" \
                test "$(identify -format '%wx%h' "$installed")" = "${size}x${size}"
        fi
        n=$((n + 1))
    done
    check "icons found in the source tree" test "$n" -gt 0
    if [ "$autostart" -eq 1 ]; then
        check "autostart entry exists" test -f "$config/autostart/$app_id.desktop"
        if [ -f "$config/autostart/$app_id.desktop" ]; then
            desktop-file-validate "$config/autostart/$app_id.desktop" ||
                fail "autostart entry does not validate"
            # The menu entry's command with the option that waits for the
            # notification area.
            check "autostart starts the installed program with --autostart" \
                test "$(sed -n 's/^Exec=//p' "$config/autostart/$app_id.desktop")" = \
                "$(sed -n 's/^Exec=//p' "$entry") --autostart"
        fi
    else
        check "no autostart entry" test ! -e "$config/autostart/$app_id.desktop"
    fi
}

check_removed() {
    local data="$1" config="$2" prefix="$3"
    check "launcher removed" test ! -e "$HOME/.local/bin/dormix" -a ! -L "$HOME/.local/bin/dormix"
    check "menu entry removed" test ! -e "$data/applications/$app_id.desktop"
    check "metainfo removed" test ! -e "$data/metainfo/$app_id.metainfo.xml"
    check "autostart entry removed" test ! -e "$config/autostart/$app_id.desktop"
    check "icons removed" test -z "$(find "$data/icons" -name dormix.png 2>/dev/null)"
    check "program removed" test ! -e "$prefix/dormix"
    check "sounds removed" test ! -e "$prefix/Sounds"
    check "list of installed files removed" test ! -e "$prefix/.installed-files"
}

data="$HOME/.local/share"
config="$HOME/.config"
prefix="$data/dormix"

echo "-- install"
install_dormix
check_installed "$data" "$config" "$prefix" 0

echo "-- re-install with --autostart keeps the user's files"
printf '[Dormi0]\r\nDescription=Mine \xff\r\nEnabled=1\r\n' >"$prefix/Dormis.ini"
printf '[Form]\nTop=7\n' >"$prefix/Dormix.ini"
cp "$prefix/Dormis.ini" "$work/alarms.orig"
cp "$prefix/Dormix.ini" "$work/settings.orig"
install_dormix --autostart
check_installed "$data" "$config" "$prefix" 1
check "alarm file kept on re-install" cmp -s "$work/alarms.orig" "$prefix/Dormis.ini"
check "settings file kept on re-install" cmp -s "$work/settings.orig" "$prefix/Dormix.ini"

echo "-- re-install without --autostart removes the autostart entry"
install_dormix
check_installed "$data" "$config" "$prefix" 0
check "alarm file kept" cmp -s "$work/alarms.orig" "$prefix/Dormis.ini"

echo "-- an install's menu entry under the name before the program's id goes at an update"
printf '[Desktop Entry]\nType=Application\nName=Dormix\nExec=dormix\n' >"$data/applications/dormix.desktop"
printf '%s\n' "$data/applications/dormix.desktop" >>"$prefix/.installed-files"
install_dormix
check_installed "$data" "$config" "$prefix" 0
check "the entry under the older name removed" test ! -e "$data/applications/dormix.desktop"

echo "-- uninstall keeps the alarm and settings files"
install_dormix --autostart
uninstall_dormix
check_removed "$data" "$config" "$prefix"
check "alarm file kept on uninstall" cmp -s "$work/alarms.orig" "$prefix/Dormis.ini"
check "settings file kept on uninstall" cmp -s "$work/settings.orig" "$prefix/Dormix.ini"

echo "-- uninstall --purge removes them too"
install_dormix
check "alarm file kept" cmp -s "$work/alarms.orig" "$prefix/Dormis.ini"
uninstall_dormix --purge
check_removed "$data" "$config" "$prefix"
check "folder removed on purge" test ! -e "$prefix"

echo "-- XDG folders and a prefix with blanks and quotes"
export XDG_DATA_HOME="$work/xdg data"
export XDG_CONFIG_HOME="$work/xdg config"
odd="$work/My Apps/it's \"Dormix\" \$1"
install_dormix --autostart --prefix "$odd"
check_installed "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$odd" 1
check "nothing in the default folders" test ! -e "$HOME/.local/share/applications/$app_id.desktop" \
    -a ! -e "$HOME/.config/autostart/$app_id.desktop"
printf '[Dormi0]\nDescription=x\n' >"$odd/Dormis.ini"
uninstall_dormix # finds the folder through the launcher
check_removed "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$odd"
check "alarm file kept in the odd folder" test -f "$odd/Dormis.ini"
uninstall_dormix --purge --prefix "$odd"
check "odd folder removed on purge" test ! -e "$odd"
unset XDG_DATA_HOME XDG_CONFIG_HOME

echo "-- a file of the user's own at the launcher's place stays"
mkdir -p "$HOME/.local/bin"
echo "my own script" >"$HOME/.local/bin/dormix"
if bash "$repo/scripts/install-desktop.sh" --build-dir "$build" --no-deps \
    >"$work/install.log" 2>&1; then
    fail "install over a user's own ~/.local/bin/dormix succeeded"
fi
check "user's own launcher untouched" grep -qx "my own script" "$HOME/.local/bin/dormix"
check "nothing installed" test ! -e "$prefix"

rm -f "$HOME/.local/bin/dormix"

# A fingerprint of every file and link under a folder.
fingerprint() {
    (cd "$1" && find . \( -type f -o -type l \) -print0 | sort -z |
        xargs -0 -r sh -c 'for f; do printf "%s " "$f"; if [ -L "$f" ]; then readlink -- "$f"; else sha256sum <"$f"; fi; done' sh)
}

echo "-- a launcher planted into a checkout: neither script touches the checkout"
checkout="$work/checkout/out/dormix"
mkdir -p "$checkout/Sounds"
printf '#!/bin/sh\n' >"$checkout/dormix"
chmod +x "$checkout/dormix"
printf '[Dormi0]\nDescription=My checkout alarm\n' >"$checkout/Dormis.ini"
printf '[Form]\nTop=9\n' >"$checkout/Dormix.ini"
cp "$repo/data/Sounds/ding.wav" "$checkout/Sounds/ding.wav"
# A list of the checkout's own, not written by the install.
printf '%s\n' "$checkout/dormix" "$checkout/Dormis.ini" "$checkout/Sounds/ding.wav" \
    >"$checkout/.installed-files"
fingerprint "$checkout" >"$work/checkout.before"
mkdir -p "$HOME/.local/bin"
ln -sfn "$checkout/dormix" "$HOME/.local/bin/dormix"
for args in "" "--purge"; do
    # shellcheck disable=SC2086
    if bash "$repo/scripts/uninstall-desktop.sh" $args >"$work/uninstall.log" 2>&1; then
        fail "uninstall $args through a link into a checkout succeeded"
    fi
    check "uninstall $args leaves the checkout as it was" \
        cmp -s "$work/checkout.before" <(fingerprint "$checkout")
    check "uninstall $args leaves the link" test -L "$HOME/.local/bin/dormix"
done
if bash "$repo/scripts/install-desktop.sh" --build-dir "$build" --no-deps --prefix "$checkout" \
    >"$work/install.log" 2>&1; then
    fail "install into a checkout's folder succeeded"
fi
check "install leaves the checkout as it was" \
    cmp -s "$work/checkout.before" <(fingerprint "$checkout")
rm -f "$HOME/.local/bin/dormix"

echo "-- an install made before the list had its header is updated and removed"
install_dormix --autostart
sed -i 1d "$prefix/.installed-files"
check "the older list has no header" grep -q -v '^#' <(head -n 1 "$prefix/.installed-files")
install_dormix
check_installed "$data" "$config" "$prefix" 0
sed -i 1d "$prefix/.installed-files"
uninstall_dormix --purge
check_removed "$data" "$config" "$prefix"
check "older install's folder removed on purge" test ! -e "$prefix"

echo "-- a list of installed files that names paths outside the install"
install_dormix --autostart
outside="$work/outside"
mkdir -p "$outside"
echo "precious" >"$outside/precious.txt"
echo "reached through a link" >"$outside/via-link.txt"
echo "next to the install" >"$data/beside.txt"
echo "another program's entry" >"$data/applications/other.desktop"
echo "my shell" >"$HOME/.bashrc"
ln -s "$outside" "$prefix/escape"
planted=("$outside/precious.txt" "$prefix/../beside.txt" "$prefix/escape/via-link.txt"
    "$data/applications/other.desktop" "$HOME/.bashrc")
printf '[Dormi0]\nDescription=kept\n' >"$prefix/Dormis.ini"
check_planted_kept() { # check_planted_kept WHEN
    local p
    for p in "${planted[@]}"; do
        check "$1 keeps $p" test -f "$p"
    done
}
printf '%s\n' "${planted[@]}" "$prefix/Dormis.ini" >>"$prefix/.installed-files"
install_dormix # a re-install cleans up what the old list names and it does not
check_installed "$data" "$config" "$prefix" 0
check_planted_kept "re-install"
check "re-install keeps the listed alarm file" test -f "$prefix/Dormis.ini"
printf '%s\n' "${planted[@]}" >>"$prefix/.installed-files"
uninstall_dormix --purge
check_removed "$data" "$config" "$prefix"
check_planted_kept "uninstall --purge"
rm -f "$prefix/escape"
rmdir "$prefix"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all install checks passed"
