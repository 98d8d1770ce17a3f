#!/usr/bin/env bash
# Peak memory per entry of `nerid --snapshot` and of a window, for one or more builds side by
# side in one run: (peak RSS of FOLDER - peak RSS of an empty folder) / entries.
#   bench/memory.sh EMPTY_FOLDER FOLDER... -- NERID_BINARY...
# A window is run under Xvfb until its load has been laid out ("height2"), then closed.
# Entries are the records read with --subfolders --folders --invisibles ("files count").
set -euo pipefail
folders=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do folders+=("$1"); shift; done
shift
empty=${folders[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_snapshot() { # binary folder -> "kB entries"
    /usr/bin/time -f '%M' -o "$work/time" "$1" --snapshot "$work/out.png" --subfolders --folders \
        --invisibles "$2" 2>"$work/log" >/dev/null || true
    echo "$(tail -1 "$work/time") $(grep -o 'files count: [0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*$' || echo 0)"
}

peak_window() { # binary folder -> "kB entries"
    # A build that runs one instance is told to start a window of its own.
    extra=""
    QT_QPA_PLATFORM=offscreen "$1" --help 2>&1 | grep -q -- --new-instance && extra="--new-instance "
    : >"$work/wlog"
    mkdir -p "$work/config/nerid"
    printf '[General]\nVOK_folders=true\nVOK_subpaths=true\nVOK_invisibles=true\n' \
        >"$work/config/nerid/nerid.conf"
    QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" xvfb-run -a /usr/bin/time -f '%M' \
        -o "$work/wtime" "$1" $extra"$2" 2>"$work/wlog" >/dev/null &
    local runner=$!
    # The load's layout of the records, then give the window a moment to draw.
    for _ in $(seq 1 600); do
        grep -q 'files count' "$work/wlog" && grep -A100000 'files count' "$work/wlog" | grep -q 'height2' && break
        sleep 0.2
    done
    sleep 2
    local app
    app=$(pgrep -f "^$1 $extra$2\$" | head -1 || true)
    [ -n "$app" ] && kill -TERM "$app"
    wait "$runner" || true
    echo "$(grep -o '^[0-9]*$' "$work/wtime" | tail -1) $(grep -o 'files count: [0-9]*' "$work/wlog" | tail -1 | grep -o '[0-9]*$' || echo 0)"
}

for bin in "$@"; do
    for mode in snapshot window; do
        read -r base _ < <(peak_$mode "$bin" "$empty")
        for f in "${folders[@]:1}"; do
            read -r kb entries < <(peak_$mode "$bin" "$f")
            awk -v b="$bin" -v m="$mode" -v f="$f" -v kb="$kb" -v base="$base" -v n="$entries" \
                'BEGIN { printf "%-40s %-8s %-32s entries %8d  peak %7d kB  empty %6d kB  %6.1f bytes/entry\n", b, m, f, n, kb, base, (kb - base) * 1024 / n }'
        done
    done
done
