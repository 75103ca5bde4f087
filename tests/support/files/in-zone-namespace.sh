#!/bin/sh
# Runs a test program with TZ unset in a private mount namespace whose
# /etc/localtime is a bind mount of a scratch copy of a zone file (the first
# argument); the copy's path is in DORMIX_ZONE_SCRATCH. The test may rewrite
# the copy; the machine's own /etc/localtime is never touched.
#   in-zone-namespace.sh ZONEFILE PROGRAM [ARG...]
set -eu
zone=$1
shift
scratch=$(mktemp "${TMPDIR:-/tmp}/dormix-zone-XXXXXX")
trap 'rm -f "$scratch"' EXIT
cp "$zone" "$scratch"
status=0
unshare --mount --propagation private -- sh -c \
    'mount --bind "$1" /etc/localtime && s=$1 && shift && exec env -u TZ DORMIX_ZONE_SCRATCH="$s" "$@"' \
    sh "$scratch" "$@" || status=$?
exit "$status"
