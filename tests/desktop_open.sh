#!/usr/bin/env bash
# Opening entries through the desktop's own opener under a real X server: a stand-in xdg-open,
# first on PATH, records each call; names with spaces, "#", "%" and bytes that are not UTF-8
# must arrive as one file URL argument each. Usage: desktop_open.sh NERID_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
tests_dir="$(dirname "$binary")/tests"
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools fail xvfb-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
e2e_xdg_open_standin "$work/bin"
# No session bus: a folder goes to the default opener as well.
env -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" NERID_XDG_OPEN_LOG="$work/calls" \
    QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$tests_dir/tst_panels" openFilesWithDesktopOpener
grep -q . "$work/calls"

# Nerid's own desktop entry as the desktop's folder handler: a folder is not handed over.
cat > "$work/bin/xdg-mime" <<'STANDIN'
#!/bin/sh
[ "$1 $2 $3" = "query default inode/directory" ] && echo org.nerid.Nerid.desktop
STANDIN
chmod +x "$work/bin/xdg-mime"
rm -f "$work/calls"
env -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" NERID_XDG_OPEN_LOG="$work/calls" \
    NERID_FOLDER_HANDLER_IS_SELF=1 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$tests_dir/tst_panels" folderNotHandedToSelf
grep -q . "$work/calls"
rm "$work/bin/xdg-mime"

# With a file manager on the session bus (the test registers one), folders go to it.
if command -v dbus-run-session >/dev/null; then
    rm -f "$work/calls"
    PATH="$work/bin:$PATH" NERID_XDG_OPEN_LOG="$work/calls" QT_QPA_PLATFORM=xcb \
        dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$tests_dir/tst_panels" folderGoesToFileManager
    grep -q . "$work/calls"
fi
