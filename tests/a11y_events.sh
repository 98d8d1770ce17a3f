#!/usr/bin/env bash
# The plot's accessibility events as a screen reader gets them: tst_keyboard accessibleEvents
# under Xvfb on the X11 platform with the AT-SPI bus running (offscreen, Qt sends none).
# Usage: bash a11y_events.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools skip xvfb-run dbus-run-session
launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ]; then
    echo "SKIP: at-spi-bus-launcher is not installed (at-spi2-core)"
    exit 0
fi
test_binary=$(dirname "$nerid")/tests/tst_keyboard

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
e2e_private_homes "$tmp"

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
"$1" --launch-immediately &
bus=$!
trap 'kill "$bus" 2>/dev/null || true' EXIT
sleep 1
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$2" accessibleEvents
INNER

out=$(xvfb-run -a dbus-run-session -- bash "$tmp/inner.sh" "$launcher" "$test_binary" 2>&1) || {
    echo "$out"
    echo "FAIL: tst_keyboard accessibleEvents under AT-SPI"
    exit 1
}
if ! grep -q "^PASS   : TestKeyboard::accessibleEvents()" <<<"$out"; then
    echo "$out"
    echo "FAIL: accessibleEvents did not run (skipped?)"
    exit 1
fi
echo "PASS: focus and selection events reach the accessibility bridge"
