#!/usr/bin/env bash
# CPU time of a window left with the pointer resting over its plot, for builds side by side in
# one run. Each build loads FOLDER in a window on an Xvfb of its own; once the load is laid out,
# xdotool moves the pointer onto the plot in small steps, as a hand would, and leaves it there;
# then the process's utime + stime over the next IDLE seconds are read from /proc/PID/stat.
#   bench/idle_cpu.sh FOLDER NERID_BINARY...     (RUNS rounds, 2 by default; IDLE=10)
#   bench/idle_cpu.sh --make DIR [COUNT]          makes DIR with COUNT (100000) empty files
# SHOTS=DIR keeps a screenshot of each run.
set -euo pipefail

if [ "${1:-}" = "--make" ]; then
    mkdir -p "$2"
    (cd "$2" && seq -f 'f%06g' 0 $((${3:-100000} - 1)) | xargs touch)
    exit 0
fi
folder=$1
shift
runs=${RUNS:-2}
idle=${IDLE:-10}
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { # pid -> utime + stime (fields 14 and 15; the name in field 2 may hold spaces)
    local rest
    rest=$(sed 's/^.*) //' "/proc/$1/stat")
    # shellcheck disable=SC2086
    set -- $rest
    echo $((${12} + ${13}))
}

idle_ms() { # binary -> CPU milliseconds over the resting time
    local binary=$1
    mkdir -p "$work/config" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    local display=":$(cat "$work/display")"
    : >"$work/log"
    DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        "$binary" --new-instance "$folder" 2>"$work/log" >/dev/null &
    app=$!
    # The load laid out, then a moment for the window to draw it.
    for _ in $(seq 1 600); do
        grep -A100000 'files count' "$work/log" | grep -q 'height2' && break
        sleep 0.2
    done
    sleep 1
    local window
    window=$(DISPLAY=$display xdotool search --sync --onlyvisible --class nerid | head -1)
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
    # Onto the middle of the window (the plot), in small steps, then still.
    local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT / 2))
    for i in $(seq 20 -1 0); do
        DISPLAY=$display xdotool mousemove $((x - i * 3)) $((y - i * 2))
        sleep 0.03
    done
    local before after
    before=$(cpu_ticks "$app")
    sleep "$idle"
    after=$(cpu_ticks "$app")
    # SHOTS=DIR keeps a picture of each screen at the end, to see where the pointer rested.
    if [ -n "${SHOTS:-}" ]; then
        DISPLAY=$display import -window root "$SHOTS/idle-$(date +%s%N).png" || true
    fi
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    echo $(((after - before) * 1000 / tick))
}

printf 'folder %s, pointer resting %s s, %s rounds\n' "$folder" "$idle" "$runs"
declare -A total
for round in $(seq 1 "$runs"); do
    for binary in "$@"; do
        ms=$(idle_ms "$binary")
        total[$binary]=$((${total[$binary]:-0} + ms))
        printf 'round %s  %8s ms CPU  %s\n' "$round" "$ms" "$binary"
    done
done
for binary in "$@"; do
    printf 'mean     %8s ms CPU  %s\n' "$((${total[$binary]} / runs))" "$binary"
done
if [ $# -ge 2 ] && [ "${total[$1]}" -gt 0 ]; then
    awk -v a="${total[$2]}" -v b="${total[$1]}" 'BEGIN { printf "second / first: %.3f\n", a / b }'
fi
