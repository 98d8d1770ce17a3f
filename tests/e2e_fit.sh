#!/usr/bin/env bash
# The window in a real X server on a 640×480 screen and on a 1920×1080 screen at a scale of 2:
# the window's controls fit without overlapping (tst_window's geometry check, run on the xcb
# platform), nerid's own window asks for no more than the screen, and a screenshot of each is
# kept in the build folder (tests/screenshots).
# Usage: bash e2e_fit.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools skip xvfb-run xdotool xprop import identify
probe=$(dirname "$nerid")/tests/tst_window
[ -x "$probe" ] || { echo "FAIL: $probe is not built"; exit 1; }
shots=$(dirname "$nerid")/tests/screenshots
mkdir -p "$shots"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixture=$tmp/fixture
mkdir -p "$fixture"
e2e_five_files "$fixture"
export XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
unset QT_QPA_PLATFORM

cat >"$tmp/inner.sh" <<'EOF'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 probe=$2 fixture=$3 shot=$4 width=$5 height=$6 log=$7
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log"; kill "$pid" 2>/dev/null || true; exit 1; }
pid=

QT_QPA_PLATFORM=xcb "$probe" controlsFit:screen controlsFit:640x480 >"$log" 2>&1 ||
    fail "the controls do not fit (tst_window on xcb)"

"$nerid" "$fixture" 2>"$log" &
pid=$!
wid=$(e2e_window "$pid" fixture) || fail "no window titled after the folder appeared"
e2e_wait 100 grep -q 'DataRep. return fileArray: 5 objects' "$log" || fail "the folder was not shown"
# Minimum and size in device pixels: both within the screen.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
read -r min_w min_h < <(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' <<<"$hints")
[ -n "$min_w" ] || fail "no minimum size in: $hints"
[ "$min_w" -le "$width" ] && [ "$min_h" -le "$height" ] ||
    fail "minimum size ${min_w}x$min_h is larger than the screen ${width}x$height"
xdotool windowsize "$wid" "$width" "$height"
e2e_wait 50 bash -c "xdotool getwindowgeometry '$wid' | grep -q 'Geometry: ${width}x$height'" ||
    fail "the window did not take the screen's size"
sleep 0.5
import -window root "$shot"
kill "$pid"
wait "$pid" 2>/dev/null || true
EOF

run() {
    local screen=$1 shot=$2
    xvfb-run -a -s "-screen 0 ${screen}x24" bash "$tmp/inner.sh" "$nerid" "$probe" "$fixture" \
        "$shot" "${screen%x*}" "${screen#*x}" "$tmp/nerid.log"
    [ "$(identify -format '%wx%h' "$shot")" = "$screen" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
}

XDG_CONFIG_HOME=$tmp/config1 run 640x480 "$shots/fit-640x480.png"
echo "PASS: 640x480 at scale 1: controls apart, window fits; $shots/fit-640x480.png"
XDG_CONFIG_HOME=$tmp/config2 QT_SCALE_FACTOR=2 run 1920x1080 "$shots/fit-1920x1080-scale2.png"
echo "PASS: 1920x1080 at scale 2: controls apart, window fits; $shots/fit-1920x1080-scale2.png"
