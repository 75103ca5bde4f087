#!/usr/bin/env bash
# Removes a Dormix installed with scripts/install-desktop.sh:
#
#   bash scripts/uninstall-desktop.sh [--purge] [--prefix DIR]
#
# Removes the program folder's installed files, the ~/.local/bin/dormix link,
# the menu entry, the icons and the autostart entry. The alarm file Dormis.ini
# and the settings file Dormix.ini stay in the program folder unless --purge
# is given; the folder itself goes when nothing else is left in it.
#
# It acts only on a folder that carries the install's own list of installed
# files, and deletes only what that list names inside the folder, the menu,
# autostart and icon entries and the launcher (see desktop-manifest.sh).
# Anything else is left alone. The one exception is what an uninstall leaves:
# --purge with --prefix on a folder that holds nothing but Dormis.ini and
# Dormix.ini removes them and the folder.
#
#   --prefix DIR  the folder given to install-desktop.sh (by default found
#                 from the ~/.local/bin/dormix link, else ~/.local/share/dormix)
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
launcher="$HOME/.local/bin/dormix"
prefix=""
given=0
purge=0
while [ $# -gt 0 ]; do
    case "$1" in
    --purge) purge=1 ;;
    --prefix) [ $# -ge 2 ] || usage; prefix="$2"; given=1; shift ;;
    --prefix=*) prefix="${1#*=}"; given=1 ;;
    -h | --help) usage ;;
    *) echo "uninstall-desktop: unknown option $1" >&2; usage ;;
    esac
    shift
done

if [ -z "$prefix" ]; then
    if [ -L "$launcher" ]; then
        prefix="$(dirname -- "$(readlink -- "$launcher")")"
    else
        prefix="$data_home/dormix"
    fi
fi
prefix="$(realpath -m -- "$prefix")"
# shellcheck source-path=SCRIPTDIR source=desktop-manifest.sh
. "$(dirname -- "$0")/desktop-manifest.sh"
manifest="$prefix/$manifest_name"

# What an uninstall left: the alarm and settings files alone.
only_user_files() {
    [ -d "$prefix" ] && [ ! -L "$prefix" ] &&
        [ -z "$(find "$prefix" -mindepth 1 -maxdepth 1 \! \( -type f \( -name Dormis.ini -o -name Dormix.ini \) \) -print -quit)" ]
}
if [ "$purge" -eq 1 ] && [ "$given" -eq 1 ] && ! manifest_is_ours "$manifest" && only_user_files; then
    rm -f -- "$prefix/Dormis.ini" "$prefix/Dormix.ini"
    rmdir -- "$prefix"
    echo "Dormix's alarms and settings are removed, and $prefix with them."
    exit 0
fi
if ! manifest_is_ours "$manifest"; then
    echo "uninstall-desktop: $prefix is not a Dormix install folder (it has no list of" >&2
    echo "  installed files from install-desktop.sh); nothing was removed." >&2
    echo "  Give the install's folder with --prefix." >&2
    exit 1
fi

folders=("$prefix/Sounds") # the program's sub-folders, emptied below
note_folders() {
    local dir
    dir="$(dirname -- "$1")"
    while [[ "$dir" == "$prefix"/* ]]; do
        folders+=("$dir")
        dir="$(dirname -- "$dir")"
    done
}

while IFS= read -r path; do
    delete_listed "$path"
    inside_install "$path" && note_folders "$path"
done < <(manifest_paths "$manifest")

if [ "$purge" -eq 1 ]; then
    for file in "$prefix/Dormis.ini" "$prefix/Dormix.ini"; do
        if [ -f "$file" ] && [ ! -L "$file" ]; then
            rm -f -- "$file"
        fi
    done
fi
rm -f -- "$manifest"

# The program's folders go when they are empty; one with anything left stays.
# Deepest first: a longer path sorts after its parent.
while IFS= read -r dir; do
    rmdir -- "$dir" 2>/dev/null || true
done < <(printf '%s\n' "${folders[@]}" | sort -ru)
rmdir -- "$prefix" 2>/dev/null || true

if [ -d "$prefix" ]; then
    if [ -f "$prefix/Dormis.ini" ] || [ -f "$prefix/Dormix.ini" ]; then
        echo "Dormix is removed. Your alarms and settings stay in $prefix"
        echo "  (Dormis.ini, Dormix.ini); remove them with --purge."
    else
        echo "Dormix is removed. $prefix still holds files that are not Dormix's:"
        ls -A -- "$prefix"
    fi
else
    echo "Dormix is removed."
fi
