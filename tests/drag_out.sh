#!/usr/bin/env bash
# A drag of the selected entries from the plot to a drop target in another process, under a
# real X server: the target must receive every selected path, in list order, as file URLs and
# as text. Usage: drag_out.sh NERID_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
suite="$(cd "$(dirname "$binary")" && pwd)/tests/tst_dragdrop"
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools fail xvfb-run xdotool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/drag.sh" <<'INNER'
set -euo pipefail
source "$NERID_E2E_COMMON"
suite=$1
work=$2
NERID_DROP_TARGET_OUT="$work/dropped" "$suite" dropTargetProcess > "$work/target.log" 2>&1 &
target=$!
NERID_DROP_TARGET_OUT="$work/dropped" NERID_DRAG_SOURCE_READY="$work/source.ready" "$suite" dragSourceProcess > "$work/source.log" 2>&1 &
source=$!
e2e_wait 100 test -e "$work/source.ready" -a -e "$work/dropped.ready" || true
# From the plot (0,0 400x300) to the target (700,100 150x150).
xdotool mousemove 200 150
sleep 0.3
e2e_drag 200 150 770 170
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
