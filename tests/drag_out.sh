#!/usr/bin/env bash
# A drag of the selected entries from the plot to a drop target in another process, under a
# real X server: the target must receive every selected path, in list order, as file URLs and
# as text. Usage: drag_out.sh NERID_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
suite="$(cd "$(dirname "$binary")" && pwd)/tests/tst_dragdrop"
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing" >&2
        exit 1
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/drag.sh" <<'INNER'
set -euo pipefail
suite=$1
work=$2
NERID_DROP_TARGET_OUT="$work/dropped" "$suite" dropTargetProcess > "$work/target.log" 2>&1 &
target=$!
NERID_DROP_TARGET_OUT="$work/dropped" NERID_DRAG_SOURCE_READY="$work/source.ready" "$suite" dragSourceProcess > "$work/source.log" 2>&1 &
source=$!
for _ in $(seq 100); do
    [ -e "$work/source.ready" ] && [ -e "$work/dropped.ready" ] && break
    sleep 0.1
done
# From the plot (0,0 400x300) to the target (700,100 150x150) in small steps: a drag between
# programs arrives only when the pointer moves on while the button is held.
xdotool mousemove 200 150
sleep 0.3
xdotool mousedown 1
for x in 230 280 340 400 460 520 580 640 700 740 770; do
    xdotool mousemove "$x" 170
    sleep 0.08
done
sleep 0.3
xdotool mouseup 1
status=0
wait "$source" || status=1
wait "$target" || status=1
if [ $status -ne 0 ]; then
    cat "$work/source.log" "$work/target.log" >&2
fi
exit $status
INNER

xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb bash "$work/drag.sh" "$suite" "$work"
expected=$(printf '%s\n' 'file:///srv/drag/one%20a.txt' 'file:///srv/drag/%23two' \
    'file:///srv/drag/caf%E9' "text: '/srv/drag/one a.txt' '/srv/drag/#two' '/srv/drag/caf"$'\xef\xbf\xbd'"'")
if [ "$(cat "$work/dropped")" != "$expected" ]; then
    echo "the drop target received:" >&2
    cat "$work/dropped" >&2
    exit 1
fi
