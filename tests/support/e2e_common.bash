# Shell helpers of the end-to-end scripts, sourced by them and by the scripts they run inside
# xvfb-run (which find this file through $NERID_E2E_COMMON).
export NERID_E2E_COMMON=$(realpath "${BASH_SOURCE[0]}")

# e2e_need_tools skip|skip77|fail TOOL...: without one of the tools the script ends, as a pass
# that says SKIP (status 0), as skipped (status 77, for a test whose SKIP_RETURN_CODE is 77) or
# as a failure.
e2e_need_tools() {
    local mode=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 && continue
        if [ "$mode" = skip ] || [ "$mode" = skip77 ]; then
            echo "SKIP: $tool is not installed (scripts/test installs it)"
            [ "$mode" = skip77 ] && exit 77
            exit 0
        fi
        echo "$tool is missing (scripts/test installs it)" >&2
        exit 1
    done
}

# e2e_need_wayland TOOL...: without one of the tools or Qt's Wayland plugin the script ends with
# status 77 (skipped). Leak reports are turned off: under LeakSanitizer, Qt's Wayland plugin and
# the libraries it loads keep allocations to process exit (libwayland-client's proxies, an
# unloaded module's buffer), none of them ours to free.
e2e_need_wayland() {
    local tool plugins
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/test installs it)"
            exit 77
        fi
    done
    plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
    if [ ! -e "$plugins/platforms/libqwayland-generic.so" ]; then
        echo "SKIP: Qt's Wayland plugin is not installed (qt6-wayland; scripts/test installs it)"
        exit 77
    fi
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# e2e_xdg_open_standin DIR: an xdg-open in DIR that appends one line a call to
# $NERID_XDG_OPEN_LOG: the number of arguments, then the arguments.
e2e_xdg_open_standin() {
    cat >"$1/xdg-open" <<'STANDIN'
#!/bin/sh
line="$#"
for a in "$@"; do line="$line $a"; done
printf '%s\n' "$line" >> "$NERID_XDG_OPEN_LOG"
STANDIN
    chmod +x "$1/xdg-open"
}

# e2e_wait TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds; status 1
# when it never did in TENTHS tries.
e2e_wait() {
    local tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# e2e_window PID TITLE: prints the id of a visible window of PID whose title matches TITLE,
# waiting up to 15 s; status 1 when none came or PID ended first.
e2e_window() {
    local wid
    for _ in $(seq 1 150); do
        wid=$(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# e2e_ended PID: waits up to 10 s for PID to end; status 1 when it still runs.
e2e_ended() {
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# e2e_drag X0 Y0 X1 Y1: presses the left button at (X0, Y0), moves to (X1, Y1) and releases. The
# steps are small: a drag between programs arrives only when the pointer moves on while held.
e2e_drag() {
    local i
    xdotool mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(($1 + ($3 - $1) * i / 12)) $(($2 + ($4 - $2) * i / 12))
        sleep 0.08
    done
    sleep 0.3
    xdotool mouseup 1
}

# e2e_five_files DIR: the five small text files alpha … epsilon that the window scripts open.
e2e_five_files() {
    mkdir -p "$1"
    local name
    for name in alpha beta gamma delta epsilon; do
        printf '%s\n' "$name" >"$1/$name.txt"
    done
}

# e2e_private_homes DIR: settings, data and cache under DIR, and the real display for nerid.
e2e_private_homes() {
    export XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache
    unset QT_QPA_PLATFORM
}
