#!/usr/bin/env bash
# The whole program under a real X server: a double click on the plot opens the selected entry
# through the desktop's opener (a stand-in xdg-open, first on PATH, records its arguments),
# Alt+drag from the plot to a drop target in another process delivers the entry's path, and a
# folder dragged from another process onto the plot is read and enters the recent list.
# Usage: bash e2e_open_drag.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$1
suite="$(cd "$(dirname "$nerid")" && pwd)/tests/tst_dragdrop"
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools fail xvfb-run xdotool import convert

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixture="$tmp/fixture"
mkdir -p "$fixture" "$tmp/bin"
# One entry: it is the nearest dot wherever the pointer is in the plot.
name='q3 report #2.txt'
printf 'numbers\n' >"$fixture/$name"
e2e_xdg_open_standin "$tmp/bin"
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
export NERID_XDG_OPEN_LOG=$tmp/opened PATH="$tmp/bin:$PATH" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 suite=$2 fixture=$3 tmp=$4
log=$tmp/nerid.log
fail() {
    echo "FAIL: $*" >&2
    echo "--- nerid log" >&2
    cat "$log" >&2
    kill "$pid" "${target:-}" 2>/dev/null || true
    exit 1
}
"$nerid" "$fixture" 2>"$log" &
pid=$!
wid=$(e2e_window "$pid" fixture) || fail "no window"
e2e_wait 100 grep -q 'files count: 1$' "$log" || true
xdotool windowfocus --sync "$wid" || true
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Inside the plot, right of the label column and clear of the bottom strip.
px=$((X + WIDTH / 2)) py=$((Y + HEIGHT / 2))

# Moving over the plot lets the animation mark the nearest dot; the first click selects it and
# the second makes it a double click.
for step in 40 30 20 10 0; do
    xdotool mousemove $((px - step)) $((py - step))
    sleep 0.1
done
sleep 0.5
xdotool click --repeat 2 --delay 120 1
e2e_wait 50 test -s "$NERID_XDG_OPEN_LOG" || fail "the opener was not called"
grep -qF "] open: $fixture/q3 report #2.txt" "$log" || fail "no line 'open: ...'"

# Alt+drag of the selected entry to a small drop target in another process.
NERID_DROP_TARGET_OUT="$tmp/dropped" "$suite" dropTargetProcess >"$tmp/target.log" 2>&1 &
target=$!
e2e_wait 100 test -e "$tmp/dropped.ready" || fail "the drop target did not appear"
xdotool mousemove "$px" "$py"
sleep 0.2
xdotool keydown alt
e2e_drag "$px" "$py" 775 175
xdotool keyup alt
wait "$target" || { cat "$tmp/target.log" >&2; fail "the drop target received nothing"; }
grep -qF "] drag out: $fixture/q3 report #2.txt" "$log" || fail "no line 'drag out: ...'"

# Where window managers take Alt+drag: a press inside the selected dot and a move start the
# same drag. The dots are locked so that the push does not move the dot from under the press;
# the dot is found in a screenshot by its selected colour, right of the label column.
NERID_DROP_TARGET_OUT="$tmp/dropped2" "$suite" dropTargetProcess >"$tmp/target2.log" 2>&1 &
target=$!
e2e_wait 100 test -e "$tmp/dropped2.ready" || fail "the second drop target did not appear"
xdotool mousemove $((X + 300)) $((Y + HEIGHT - 80))
xdotool key --window "$wid" ctrl+k
sleep 0.5
import -window root "$tmp/screen.png"
# Below the tool bar, whose slider is blue too; the dot is slate blue (about 96, 113, 139).
read -r dx dy found < <(convert "$tmp/screen.png" -crop 600x600+$((X + 112))+$((Y + 55)) +repage txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p' |
    awk -v ox=$((X + 112)) -v oy=$((Y + 55)) '$5 - $3 > 30 && $3 < 130 && $5 < 170 { sx += $1; sy += $2; n++ }
        END { if (n) printf "%d %d %d\n", sx / n + ox, sy / n + oy, n; else print "0 0 0" }')
[ "$found" -gt 0 ] || fail "no selected dot in the screenshot"
xdotool mousemove "$dx" "$dy"
sleep 0.2
e2e_drag "$dx" "$dy" 775 175
wait "$target" || { cat "$tmp/target2.log" >&2; fail "a press on the selected dot dragged nothing"; }
xdotool key --window "$wid" ctrl+k

# A folder dragged from another program onto the plot becomes the document's folder.
dropped_folder="$fixture/../dropped folder"
mkdir -p "$dropped_folder"
touch "$dropped_folder/a" "$dropped_folder/b" "$dropped_folder/c"
dropped_folder=$(cd "$dropped_folder" && pwd)
NERID_DRAG_FOLDER="$dropped_folder" NERID_DRAG_RESULT="$tmp/drag-result" \
    "$suite" folderDragSourceProcess >"$tmp/source.log" 2>&1 &
target=$!
e2e_wait 100 test -e "$tmp/drag-result.ready" || fail "the drag source did not appear"
xdotool mousemove 775 175
sleep 0.2
e2e_drag 775 175 "$px" "$py"
wait "$target" || { cat "$tmp/source.log" >&2; fail "the folder drag did not end"; }
# Qt::CopyAction: the plot never answers a move, which would let the source delete the folder.
[ "$(cat "$tmp/drag-result")" = 1 ] || fail "the drop answered action $(cat "$tmp/drag-result")"
grep -qF "] -function: readdir (dir: $dropped_folder" "$log" || fail "the dropped folder was not read"
grep -q 'files count: 3$' "$log" || fail "no 'files count: 3' after the drop"
title=$(xdotool getwindowname "$wid")
[ "$title" = "dropped folder — Nerid" ] || fail "title after the drop is '$title'"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -qF "dropped folder" "$XDG_CONFIG_HOME/nerid/nerid.conf" || fail "the dropped folder is not in the recent list"
INNER

xvfb-run -a -s "-screen 0 1280x900x24" bash "$tmp/inner.sh" "$nerid" "$suite" "$fixture" "$tmp"

url="file://$(printf '%s' "$fixture" | sed 's/ /%20/g')/q3%20report%20%232.txt"
opened=$(cat "$tmp/opened")
if [ "$opened" != "1 $url" ]; then
    echo "FAIL: the opener got '$opened', expected '1 $url'" >&2
    exit 1
fi
expected=$(printf '%s\n%s' "$url" "text: '$fixture/$name'")
for file in dropped dropped2; do
    dropped=$(cat "$tmp/$file")
    if [ "$dropped" != "$expected" ]; then
        echo "FAIL: the drop target ($file) got:" >&2
        printf '%s\n' "$dropped" >&2
        exit 1
    fi
done
echo "PASS: double click opened '$name' as $url; Alt+drag and a drag from the selected dot"
echo "      delivered it to another program;"
echo "      a folder dragged from another program became the document's folder and a recent one"
