#!/usr/bin/env bash
# The whole program under Wayland, in weston's headless compositor: `nerid FIXTURE` logs the
# window load and the count, a second `nerid FOLDER` hands its folder over (a window placed
# beside the first, which Wayland leaves to the compositor), a screenshot shows the plot's
# paper, and SIGTERM (how a desktop session ends its programs) quits with status 0 and keeps the
# window's size. Nothing may be said on stderr but log lines. Without weston, its screenshooter
# or Qt's Wayland plugin the test is skipped (status 77).
# Usage: bash e2e_wayland.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_wayland weston weston-screenshooter convert

tmp=$(mktemp -d)
weston_pid= nerid_pid=
cleanup() {
    [ -n "$nerid_pid" ] && kill "$nerid_pid" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fixture=$tmp/fixture
e2e_five_files "$fixture"
mkdir -p "$tmp/second"
printf 'x\n' >"$tmp/second/only"
e2e_private_homes "$tmp"
log=$tmp/nerid.log
fail() {
    echo "FAIL: $*"
    echo "--- nerid's stderr"
    cat "$log" 2>/dev/null || true
    echo "--- weston"
    tail -n 20 "$tmp/weston.log" 2>/dev/null || true
    exit 1
}

# The compositor's runtime folder is its own; nerid keeps the test's (where running instances
# meet) and finds the compositor by an absolute WAYLAND_DISPLAY.
wayland_run=$tmp/wayland-run
mkdir -m 0700 "$wayland_run"
socket=$wayland_run/nerid-e2e
# --debug lets weston-screenshooter take the screen.
XDG_RUNTIME_DIR=$wayland_run weston --backend=headless-backend.so --use-pixman --no-config \
    --socket=nerid-e2e --width=1024 --height=768 --idle-time=0 --debug \
    >"$tmp/weston.log" 2>&1 &
weston_pid=$!
e2e_wait 100 test -S "$socket" || fail "weston made no socket"

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY
"$nerid" "$fixture" 2>"$log" &
nerid_pid=$!
e2e_wait 150 grep -q 'files count: 5$' "$log" || fail "no line 'files count: 5'"
e2e_wait 100 grep -q 'DataRep. return fileArray: 5 objects' "$log" || fail "the window took no list"
for line in '\*    nib loaded    \*' '\*   window start   \*' 'version: [0-9]' \
        "-function: readdir (dir: $fixture\$"; do
    grep -q -- "$line" "$log" || fail "no log line matching '$line'"
done

# A second window, cascaded where the compositor lets it be.
second_status=0
# Bounded: a second nerid that found no running instance would stay open with its own window.
timeout 30 "$nerid" "$tmp/second" 2>"$tmp/second.log" || second_status=$?
[ "$second_status" -eq 0 ] || { cat "$tmp/second.log"; fail "the second nerid ended with $second_status"; }
e2e_wait 100 grep -q -- "-function: readdir (dir: $tmp/second\$" "$log" ||
    fail "the running instance did not open the handed-over folder"
e2e_wait 100 grep -q 'DataRep. return fileArray: 1 objects' "$log" || fail "the second window took no list"

# The screen: the plots' white paper covers a good part of it (weston's own background is dark).
sleep 1
mkdir "$tmp/shots"
(cd "$tmp/shots" && XDG_RUNTIME_DIR=$wayland_run weston-screenshooter) ||
    fail "weston-screenshooter failed"
shot=$(ls "$tmp"/shots/*.png 2>/dev/null | head -n 1)
[ -n "$shot" ] || fail "no screenshot written"
white=$(convert "$shot" -fill black +opaque white -format '%[fx:mean]' info:)
awk -v w="$white" 'BEGIN { exit !(w > 0.1) }' || fail "the screenshot shows no plot (white part $white)"
mkdir -p screenshots
cp "$shot" screenshots/wayland.png

kill -TERM "$nerid_pid"
e2e_ended "$nerid_pid" || fail "still running 10 s after SIGTERM"
status=0
wait "$nerid_pid" || status=$?
nerid_pid=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
grep -q '^VOK_windowGeometry=' "$XDG_CONFIG_HOME/nerid/nerid.conf" || fail "the window's size was not kept"

# Log lines start with the date and "nerid[pid:tid]"; a log text may hold empty lines.
if stray=$(grep -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ nerid\[[0-9]+:[0-9]+\] |^$' "$log" "$tmp/second.log"); then
    fail "said on stderr besides the log: $stray"
fi
echo "PASS: Wayland (weston headless): window loaded, 5 objects, folder handed over, screenshot $(basename "$shot"), SIGTERM ended with status 0"
