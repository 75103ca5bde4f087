#!/usr/bin/env bash
# Installs Dormix for the current desktop user (no root needed for the install
# itself; scripts/install-deps.sh may ask for sudo to add Debian packages):
#
#   bash scripts/install-desktop.sh [--autostart] [--prefix DIR]
#                                   [--build-dir DIR] [--no-deps] [--wake]
#
# It builds Dormix in release mode and installs it as one folder the user can
# write, by default $XDG_DATA_HOME/dormix (~/.local/share/dormix): the program,
# its sounds and help file. Dormix keeps its alarm file (Dormis.ini) and
# settings file (Dormix.ini) beside the program, so they live there too. It
# adds:
#   ~/.local/bin/dormix                       a link to the program (on PATH)
#   $XDG_DATA_HOME/applications/<id>.desktop   the menu entry (id: see
#                                             desktop-manifest.sh)
#   $XDG_DATA_HOME/metainfo/<id>.metainfo.xml   what software centres show
#   $XDG_DATA_HOME/icons/hicolor/<size>/apps/dormix.png   its icon
#   $XDG_CONFIG_HOME/autostart/<id>.desktop    only with --autostart: starts
#                                             Dormix at login with its
#                                             --autostart option (an install
#                                             without the flag removes it)
# Installing again over an install updates the program and keeps Dormis.ini
# and Dormix.ini. scripts/uninstall-desktop.sh removes it again. The folder
# must be new, empty (but for Dormis.ini and Dormix.ini) or an earlier install
# (it carries the install's list of installed files); of what an earlier
# install listed, only its own places are cleaned up (see desktop-manifest.sh).
#
#   --build-dir DIR  build in DIR (default build-release in the source tree);
#                    an already configured DIR is used as configured
#   --no-deps        skip scripts/install-deps.sh (packages already present)
#   --wake           also let Dormix wake the computer from sleep for an alarm:
#                    gives the installed program the capability CAP_WAKE_ALARM
#                    (setcap cap_wake_alarm=ep), which needs root (sudo is
#                    asked when you are not root). The system then treats
#                    the program as privileged: no core dumps, and it ignores
#                    LD_LIBRARY_PATH and LD_PRELOAD. Dormix runs the same with
#                    or without it; without it a sleeping machine does not wake
#                    for an alarm. An install without --wake drops it again.
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

repo="$(cd "$(dirname "$0")/.." && pwd)"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
prefix="$data_home/dormix"
build_dir="$repo/build-release"
autostart=0
deps=1
wake=0
while [ $# -gt 0 ]; do
    case "$1" in
    --autostart) autostart=1 ;;
    --prefix) [ $# -ge 2 ] || usage; prefix="$2"; shift ;;
    --prefix=*) prefix="${1#*=}" ;;
    --build-dir) [ $# -ge 2 ] || usage; build_dir="$2"; shift ;;
    --build-dir=*) build_dir="${1#*=}" ;;
    --no-deps) deps=0 ;;
    --wake) wake=1 ;;
    -h | --help) usage ;;
    *) echo "install-desktop: unknown option $1" >&2; usage ;;
    esac
    shift
done

die() {
    echo "install-desktop: $*" >&2
    exit 1
}

[ -n "${HOME:-}" ] || die "HOME is not set"
case "$prefix" in
*$'\n'* | *$'\r'*) die "the folder name may not contain line breaks" ;;
esac
prefix="$(realpath -m -- "$prefix")"
if [ "$prefix" = "/" ] || [ "$prefix" = "$(realpath -m -- "$HOME")" ]; then
    die "refusing to install into $prefix itself; give a folder of its own"
fi

launcher="$HOME/.local/bin/dormix"
icon_root="$data_home/icons/hicolor"
# shellcheck source-path=SCRIPTDIR source=desktop-manifest.sh
. "$repo/scripts/desktop-manifest.sh"
desktop_file="$data_home/applications/$app_id.desktop"
autostart_file="$config_home/autostart/$app_id.desktop"
metainfo_file="$data_home/metainfo/$app_id.metainfo.xml"
manifest="$prefix/$manifest_name"

# Never overwrite a file of the user's that is not our link.
if [ -e "$launcher" ] && [ ! -L "$launcher" ]; then
    die "$launcher exists and is not a link; move it away first"
fi
# Never install into a folder of something else's.
if [ -e "$prefix" ] || [ -L "$prefix" ]; then
    [ -d "$prefix" ] || die "$prefix exists and is not a folder"
    if ! manifest_is_ours "$manifest" &&
        [ -n "$(find "$prefix" -mindepth 1 -maxdepth 1 ! -name Dormis.ini ! -name Dormix.ini \
            -print -quit)" ]; then
        die "$prefix is not a Dormix install folder (it has no list of installed files from this script) and is not empty; choose an empty or new folder with --prefix"
    fi
fi

# --- build ---
if [ "$deps" -eq 1 ]; then
    bash "$repo/scripts/install-deps.sh"
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
        -DDORMIX_TESTS=OFF -DDORMIX_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)" --target dormix

# --- stage everything beside the target, then move it into place ---
mkdir -p "$prefix"
stage="$(mktemp -d "$prefix/.install-XXXXXX")"
trap 'rm -rf "$stage"; rmdir -- "$prefix" 2>/dev/null || true' EXIT
cmake --install "$build_dir" --prefix "$stage/program" >/dev/null
[ -x "$stage/program/dormix" ] || die "the build did not install a dormix program"

# Exec value of a desktop entry: the path quoted when it holds a reserved
# character (\ " ` $ escaped inside the quotes), then the string escapes of
# the file (\ doubled) and %% for a literal %.
desktop_exec() {
    local s="$1"
    case "$s" in
    *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
        s="${s//\\/\\\\}"
        s="${s//\"/\\\"}"
        s="${s//\`/\\\`}"
        s="${s//\$/\\\$}"
        s="\"$s\""
        ;;
    esac
    s="${s//\\/\\\\}"
    s="${s//%/%%}"
    printf '%s' "$s"
}
desktop_string() {
    local s="$1"
    printf '%s' "${s//\\/\\\\}"
}

# The menu entry, and the autostart entry: the same with --autostart, which
# makes Dormix wait at log-in for the desktop's notification area (up to a
# minute) instead of ending at once when the panel is not there yet.
template="$(cat "$repo/data/$app_id.desktop.in")"
exec_value="$(desktop_exec "$prefix/dormix")"
entry="${template//@TRYEXEC@/"$(desktop_string "$prefix/dormix")"}"
printf '%s\n' "${entry//@EXEC@/"$exec_value"}" >"$stage/dormix.desktop"
printf '%s\n' "${entry//@EXEC@/"$exec_value --autostart"}" >"$stage/autostart.desktop"
for generated in dormix autostart; do
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$stage/$generated.desktop" ||
            die "the generated $generated entry does not validate"
    else
        echo "install-desktop: desktop-file-validate not found (desktop-file-utils), entry not checked" >&2
    fi
done

# The software centre's metainfo goes where the centres look, not into the
# program folder.
mv -fT -- "$stage/program/share/metainfo/$app_id.metainfo.xml" "$stage/metainfo.xml" ||
    die "the build did not install the metainfo file"
rmdir -- "$stage/program/share/metainfo" "$stage/program/share" 2>/dev/null || true
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --strict "$stage/metainfo.xml" >/dev/null ||
        die "the metainfo file does not validate"
fi

# --- install ---
new_manifest="$stage/manifest"
printf '%s\n' "$manifest_header" >"$new_manifest"
place() { # place SOURCE DEST: moves (same file system) or copies SOURCE to DEST
    local dir tmp
    dir="$(dirname "$2")"
    mkdir -p "$dir"
    if [ "$(stat -c %d "$(dirname "$1")")" = "$(stat -c %d "$dir")" ]; then
        mv -fT -- "$1" "$2" # a rename: a running dormix keeps its old file
    else
        # A private temporary file beside the destination, renamed over it.
        tmp="$(mktemp "$dir/.dormix-XXXXXX")"
        if ! cp -f --preserve=mode -- "$1" "$tmp" || ! mv -fT -- "$tmp" "$2"; then
            rm -f -- "$tmp"
            die "cannot place $2"
        fi
    fi
    printf '%s\n' "$2" >>"$new_manifest"
}

(cd "$stage/program" && find . \( -type f -o -type l \) -print) | sort |
    while IFS= read -r rel; do
        rel="${rel#./}"
        case "$rel" in
        Dormis.ini | Dormix.ini) continue ;; # never replace the user's files
        esac
        place "$stage/program/$rel" "$prefix/$rel"
    done

for icon in "$repo"/src/gui/images/app-*.png; do
    size="${icon##*/app-}"
    size="${size%.png}"
    cp -f -- "$icon" "$stage/icon-$size.png"
    place "$stage/icon-$size.png" "$icon_root/${size}x${size}/apps/dormix.png"
done

place "$stage/dormix.desktop" "$desktop_file"
place "$stage/metainfo.xml" "$metainfo_file"
if [ "$autostart" -eq 1 ]; then
    place "$stage/autostart.desktop" "$autostart_file"
fi

mkdir -p "$(dirname "$launcher")"
ln -sfn -- "$prefix/dormix" "$launcher"
printf '%s\n' "$launcher" >>"$new_manifest"

# What an earlier install put in place and this one did not (an autostart
# entry, files of an older version) goes.
if manifest_is_ours "$manifest"; then
    manifest_paths "$new_manifest" | sort -u >"$stage/new-sorted"
    manifest_paths "$manifest" | sort -u | comm -23 - "$stage/new-sorted" |
        while IFS= read -r old; do
            if [ -L "$old" ] || [ -f "$old" ]; then
                delete_listed "$old"
                [ -e "$old" ] || [ -L "$old" ] || echo "removed $old"
            fi
        done
fi
mv -fT -- "$new_manifest" "$manifest"

# --- wake from sleep (optional, root) ---
if [ "$wake" -eq 1 ]; then
    echo "install-desktop: --wake: giving $prefix/dormix the capability CAP_WAKE_ALARM" \
        "(setcap cap_wake_alarm=ep), so that it may wake the computer from sleep for an alarm;" \
        "this needs root"
    setcap_tool="$(PATH="$PATH:/usr/sbin:/sbin" command -v setcap || true)"
    [ -n "$setcap_tool" ] ||
        die "setcap not found (Debian package libcap2-bin); Dormix is installed and runs without waking the computer"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" "$setcap_tool" cap_wake_alarm=ep "$prefix/dormix" ||
        die "could not give the capability (it needs root); Dormix is installed and runs without waking the computer"
fi

echo "Dormix is installed in $prefix"
echo "  start it from the menu or with: dormix"
[ "$autostart" -eq 1 ] && echo "  it starts at login ($autostart_file)"
[ "$wake" -eq 1 ] && echo "  it may wake the computer from sleep for an alarm"
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*) echo "  note: $HOME/.local/bin is not on your PATH yet; it is after the next login on Debian, or run $launcher" ;;
esac
[ -f "$prefix/Dormis.ini" ] && echo "  your alarms ($prefix/Dormis.ini) were kept"
exit 0
