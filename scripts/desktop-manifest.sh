# Shared by install-desktop.sh and uninstall-desktop.sh (sourced, not run):
# the install's manifest, and the only paths either script ever deletes.
#
# An install folder is one that carries the manifest written by
# install-desktop.sh: a file ".installed-files" whose first line is the
# header below, followed by one installed path per line. The scripts delete
# a listed path only when it is
#   - inside the install folder (after resolving every link in the folders
#     above it), and not the alarm or settings file;
#   - the menu entry, the autostart entry, the software centre's metainfo or
#     one of the icons, exactly where an install puts them (the entries also
#     under the name installs before the program's id used); or
#   - the launcher ~/.local/bin/dormix, when it is a link to the folder's
#     program.
# Anything else the manifest lists is left alone, whatever it names.
# Expects: prefix (resolved), data_home, config_home, launcher.

# The program's id, the name of its desktop entry and metainfo: the name of
# data/<id>.desktop.in in the source tree.
app_id="$(cd "$(dirname "${BASH_SOURCE[0]}")/../data" && for f in *.desktop.in; do printf '%s' "${f%.desktop.in}"; done)"

manifest_header="# Dormix desktop install: files placed by scripts/install-desktop.sh"
manifest_name=".installed-files"

# True when FILE is a manifest written by install-desktop.sh: one with the
# header, or one written before the header came (one absolute path a line,
# listing the folder's program, the launcher and the menu entry, as every
# install did), so that such an install can still be updated and removed.
# Either way only the paths that deletable() allows are ever deleted.
manifest_is_ours() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    [ "$(head -n 1 -- "$1")" = "$manifest_header" ] && return 0
    ! grep -q -v '^/' -- "$1" &&
        grep -qxF -- "$prefix/dormix" "$1" &&
        grep -qxF -- "$launcher" "$1" &&
        grep -qxF -e "$data_home/applications/dormix.desktop" \
            -e "$data_home/applications/$app_id.desktop" -- "$1"
}

# The paths a manifest lists (its header and blank lines left out).
manifest_paths() {
    grep -v -x -F -e "$manifest_header" -e '' -- "$1" || true
}

# True when PATH is inside the install folder: no "." or ".." parts, and the
# folder holding it, with every link resolved, is the install folder or below.
inside_install() {
    local path="$1" dir
    case "$path" in
    "$prefix"/*) ;;
    *) return 1 ;;
    esac
    case "$path/" in
    */./* | */../* | *//*) return 1 ;;
    esac
    dir="$(realpath -m -- "$(dirname -- "$path")")" || return 1
    [ "$dir" = "$prefix" ] || [[ "$dir" == "$prefix"/* ]]
}

# True when PATH may be deleted on the manifest's word (see above). The alarm
# and settings files are never among them.
deletable() {
    local path="$1" size
    case "$path" in
    "$prefix/Dormis.ini" | "$prefix/Dormix.ini" | "$prefix/$manifest_name") return 1 ;;
    "$data_home/applications/$app_id.desktop" | "$config_home/autostart/$app_id.desktop") return 0 ;;
    "$data_home/applications/dormix.desktop" | "$config_home/autostart/dormix.desktop") return 0 ;;
    "$data_home/metainfo/$app_id.metainfo.xml") return 0 ;;
    "$launcher") [ -L "$launcher" ] && [ "$(readlink -- "$launcher")" = "$prefix/dormix" ] ;;
    "$data_home/icons/hicolor/"*"/apps/dormix.png")
        size="${path#"$data_home/icons/hicolor/"}"
        size="${size%/apps/dormix.png}"
        [[ "$size" =~ ^[0-9]+x[0-9]+$ ]]
        ;;
    *) inside_install "$path" ;;
    esac
}

# Deletes PATH when it is deletable and a file or a link (never a folder, and
# a link itself, not what it points at); says so when it is left alone.
delete_listed() {
    if ! deletable "$1"; then
        echo "left alone (not a path an install places): $1" >&2
        return 0
    fi
    if [ -L "$1" ] || [ -f "$1" ]; then
        rm -f -- "$1"
    fi
}
