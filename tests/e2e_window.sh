#!/usr/bin/env bash
# The whole program in a real X server: `nerid FIXTURE` shows its window titled after the folder,
# logs the window load and the count, closes with Ctrl+W and ends with status 0.
# Usage: bash e2e_window.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools skip xvfb-run xdotool

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixture=$tmp/fixture
mkdir -p "$fixture/sub"
printf "hidden below\n" >"$fixture/sub/not-listed"
mkdir -p "$tmp/second"
printf 'x\n' >"$tmp/second/only"
e2e_five_files "$fixture"
e2e_private_homes "$tmp"

cat >"$tmp/inner.sh" <<'EOF'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 fixture=$2 log=$3
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log"; kill "$pid" 2>/dev/null || true; exit 1; }
# close_with WINDOW KEY: the key in the window ends nerid with status 0.
close_with() {
    # Without a window manager windows never become active by themselves: give it the focus.
    xdotool windowfocus --sync "$1" || true
    sleep 0.3
    # The window may be gone before the key release reaches it: that error is expected.
    xdotool key --window "$1" "$2" 2>/dev/null || true
    e2e_ended "$pid" || fail "still running after $2"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status after $2"
}
"$nerid" "$fixture" 2>"$log" &
pid=$!

if ! wid=$(e2e_window "$pid" fixture); then
    kill -0 "$pid" 2>/dev/null || fail "nerid ended before its window appeared"
    fail "no window titled after the folder appeared"
fi
e2e_wait 100 grep -q 'files count: 5$' "$log" || fail "no line 'files count: 5'"
# The count is logged by the reading thread; the window takes the list a moment later.
e2e_wait 100 grep -q 'DataRep. return fileArray: 5 objects' "$log" || true
for line in '\*    nib loaded    \*' '\*   window start   \*' 'version: [0-9]' \
        "-function: readdir (dir: $fixture\$" 'DataRep. return fileArray: 5 objects'; do
    grep -q -- "$line" "$log" || fail "no log line matching '$line'"
done
# The banner comes before the folder is read.
banner=$(grep -n 'nib loaded' "$log" | head -n 1 | cut -d: -f1)
count=$(grep -n 'files count: 5$' "$log" | head -n 1 | cut -d: -f1)
[ "$banner" -lt "$count" ] || fail "the window-load lines come after the load"

title=$(xdotool getwindowname "$wid")
[ "$title" = "fixture — Nerid" ] || fail "title is '$title'"

# The desktop entry's StartupWMClass=nerid ties the window to the entry's name and icon.
if command -v xprop >/dev/null 2>&1; then
    xprop -id "$wid" WM_CLASS | grep -q '"nerid"' || fail "WM_CLASS is not nerid"
    xprop -id "$wid" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "no window icon"
fi

close_with "$wid" ctrl+w
echo "PASS: window '$title', 5 objects, closed with Ctrl+W, status 0"

# Two folders, the second relative to the working folder: a window each; Ctrl+Q ends both.
cd "$(dirname "$fixture")"
"$nerid" "$fixture" second 2>"$log" &
pid=$!
if ! { e2e_window "$pid" '^fixture' >/dev/null && other=$(e2e_window "$pid" '^second'); }; then
    kill -0 "$pid" 2>/dev/null || fail "nerid ended before its windows appeared"
    fail "not one window per folder"
fi
e2e_wait 100 grep -q -- "-function: readdir (dir: $(pwd)/second\$" "$log" || fail "the relative folder was not read"
close_with "$other" ctrl+q
echo "PASS: two folders, two windows, closed with Ctrl+Q, status 0"
EOF

xvfb-run -a -s "-screen 0 1280x900x24" bash "$tmp/inner.sh" "$nerid" "$fixture" "$tmp/nerid.log"
