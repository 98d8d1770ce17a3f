#!/usr/bin/env bash
# The whole program in a real X server: a window on a folder of 5 files; another process makes
# three more and within 2 s the window shows them, logging "live update: 8 objects".
# Usage: bash e2e_live.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools skip xvfb-run xdotool

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixture=$tmp/live
mkdir -p "$fixture"
e2e_five_files "$fixture"
e2e_private_homes "$tmp"

cat >"$tmp/inner.sh" <<'EOF_INNER'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 fixture=$2 log=$3
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log"; kill "$pid" 2>/dev/null || true; exit 1; }
"$nerid" "$fixture" 2>"$log" &
pid=$!
wid=$(e2e_window "$pid" live) || fail "no window titled after the folder appeared"
e2e_wait 100 grep -q 'DataRep. return fileArray: 5 objects' "$log" || fail "the folder was not shown"
sleep 0.5
grep -q 'live update' "$log" && fail "a live update without a change"
# Another process makes the files.
sh -c "printf 1 >'$fixture/one'; printf 2 >'$fixture/two'; printf 3 >'$fixture/three'"
e2e_wait 20 grep -q 'live update: 8 objects$' "$log" || fail "no 'live update: 8 objects' within 2 s"
grep -q -- "-function: readdir (dir: $fixture\$" <(grep -A1000 'live update' "$log") &&
    fail "the update read the folder again whole"
xdotool windowfocus --sync "$wid" || true
xdotool key --window "$wid" ctrl+q 2>/dev/null || true
e2e_ended "$pid" || fail "still running after Ctrl+Q"
echo "PASS: three files made by another process show as 'live update: 8 objects'"
EOF_INNER

xvfb-run -a -s "-screen 0 1280x900x24" bash "$tmp/inner.sh" "$nerid" "$fixture" "$tmp/nerid.log"
