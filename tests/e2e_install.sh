#!/usr/bin/env bash
# `cmake --install` puts the program, its desktop entry and its icons in their standard places,
# and the desktop entry offers Nerid for folders.
# Usage: bash e2e_install.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$1
build=$(dirname "$nerid")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
id=org.nerid.Nerid
entry=$tmp/usr/share/applications/$id.desktop
[ -x "$tmp/usr/bin/nerid" ] || fail "no bin/nerid"
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
[ -f "$tmp/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
[ -f "$tmp/usr/share/icons/hicolor/256x256/apps/$id.png" ] || fail "no 256x256 icon"
grep -qx 'MimeType=inode/directory;' "$entry" || fail "not offered for folders"
grep -qx 'Exec=nerid %F' "$entry" || fail "Exec is not 'nerid %F'"
grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
else
    echo "note: desktop-file-validate is not installed; the entry was not validated"
fi
echo "PASS: installed bin/nerid, $id.desktop and its icons"
