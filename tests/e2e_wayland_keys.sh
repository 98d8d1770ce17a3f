#!/usr/bin/env bash
# The keyboard under Wayland: weston's X11 backend inside Xvfb gives the compositor a seat, so
# that keys typed into its X window reach nerid as Wayland input. Ctrl+O shows the Open Folder
# dialog, a folder typed into it and Return loads it, Ctrl+Q quits with status 0, and nothing but
# log lines is said on stderr. Skipped (status 77) without weston, xvfb-run, xdotool or Qt's
# Wayland plugin. Usage: bash e2e_wayland_keys.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_wayland weston weston-screenshooter xvfb-run xdotool

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
e2e_five_files "$tmp/fixture"
mkdir -p "$tmp/chosen"
printf 'x\n' >"$tmp/chosen/one"
printf 'y\n' >"$tmp/chosen/two"
e2e_private_homes "$tmp"

cat >"$tmp/inner.sh" <<'EOF'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 tmp=$2
log=$tmp/nerid.log
weston_pid= pid=
fail() {
    echo "FAIL: $*"
    echo "--- nerid's stderr"; cat "$log" 2>/dev/null || true
    echo "--- weston"; tail -n 20 "$tmp/weston.log" 2>/dev/null || true
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
    exit 1
}
# The compositor's runtime folder is its own; nerid finds it by an absolute WAYLAND_DISPLAY.
run=$tmp/wayland-run
mkdir -m 0700 "$run"
XDG_RUNTIME_DIR=$run weston --backend=x11-backend.so --use-pixman --no-config \
    --socket=nerid-keys --width=1024 --height=768 --idle-time=0 --debug >"$tmp/weston.log" 2>&1 &
weston_pid=$!
e2e_wait 100 test -S "$run/nerid-keys" || fail "weston made no socket"
output=
for _ in $(seq 1 50); do
    output=$(xdotool search --classname weston 2>/dev/null | head -n 1 || true)
    [ -n "$output" ] && break
    sleep 0.1
done
[ -n "$output" ] || fail "weston's window did not appear"
xdotool windowfocus "$output" || true

export WAYLAND_DISPLAY=$run/nerid-keys QT_QPA_PLATFORM=wayland
"$nerid" "$tmp/fixture" 2>"$log" &
pid=$!
e2e_wait 150 grep -q 'DataRep. return fileArray: 5 objects' "$log" || fail "the window took no list"
# The newest window has the keyboard.
sleep 1
xdotool key ctrl+o
# The dialog tells nobody when it is up; typed too early, the path would go to the search field.
sleep 3
xdotool type --delay 30 "$tmp/chosen"
sleep 0.3
xdotool key Return
e2e_wait 100 grep -q -- "-function: readdir (dir: $tmp/chosen\$" "$log" ||
    fail "the folder typed into the Open Folder dialog was not read"
e2e_wait 100 grep -q 'DataRep. return fileArray: 2 objects' "$log" || fail "the chosen folder's list did not come"
mkdir -p screenshots "$tmp/shots"
(cd "$tmp/shots" && XDG_RUNTIME_DIR=$run weston-screenshooter) && cp "$tmp"/shots/*.png screenshots/wayland-keys.png || true

# weston gives the keyboard back to the window about a second after the dialog went.
sleep 2
xdotool key ctrl+q
e2e_ended "$pid" || fail "still running after Ctrl+Q"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+Q"
kill "$weston_pid" 2>/dev/null || true
if stray=$(grep -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ nerid\[[0-9]+:[0-9]+\] |^$' "$log"); then
    fail "said on stderr besides the log: $stray"
fi
echo "PASS: Wayland (weston in Xvfb): Ctrl+O, a folder typed into the dialog loaded, Ctrl+Q ended with status 0"
EOF

xvfb-run -a -s "-screen 0 1280x900x24" bash "$tmp/inner.sh" "$nerid" "$tmp"
