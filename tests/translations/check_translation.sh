#!/usr/bin/env bash
# Fails when a translatable text of the program has no finished translation in
# a .ts file: the texts are read from the sources into a copy of the file
# (lupdate, as the build's update_translations does), and the copy must have
# no unfinished message.
# Usage: check_translation.sh LUPDATE SOURCE_LIST TS_FILE
set -euo pipefail
lupdate="$1"
sources="$2"
ts="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$ts")"
cp -- "$ts" "$copy"
"$lupdate" -locations none -no-ui-lines "@$sources" -ts "$copy" >"$work/lupdate.log" 2>&1 || {
    cat "$work/lupdate.log" >&2
    exit 1
}
# One message per <message> element; those still to translate carry
# type="unfinished" (texts no longer in the sources are "vanished" and do not
# count).
python3 - "$copy" <<'PY'
import sys
import xml.etree.ElementTree as ET
missing = []
for context in ET.parse(sys.argv[1]).getroot().iter("context"):
    name = context.findtext("name")
    for message in context.iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.get("type") == "unfinished":
            missing.append(f"{name}: {message.findtext('source')}")
for text in missing:
    print("no translation:", text)
print(f"{len(missing)} text(s) without a translation in {sys.argv[1].rsplit('/', 1)[-1]}")
sys.exit(1 if missing else 0)
PY
