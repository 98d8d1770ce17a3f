#!/usr/bin/env bash
# The distribution band in a real X server, driven as a user drives it: a window on six files
# changed in 2019 (1), 2021 (2) and 2023 (3); Across set to "changed" from the keyboard, View ▸
# Distribution from the menu's keys. The band shows a bar a year; the bar under the pointer is
# marked; a click on 2021 narrows the plot to its two entries and the band to that year's months,
# a click on June to its days; Alt+Left goes back a step at a time to all six, Alt+Right forward
# again; Show All Entries shows all six with nothing to go back or forward to; entries that
# another program adds while the plot shows 2021 show there and in the band if they are of 2021,
# and after Back in any case. What the plot shows is read from the layout's log lines (the
# plot's height follows its row count), the bars and their heights from screenshots of the band,
# kept in the build folder (tests/screenshots).
# Skipped (77) without the X tools.
# Usage: bash e2e_distribution.sh NERID_BINARY SOURCE_DIR
set -euo pipefail

nerid=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/support/e2e_common.bash"
e2e_need_tools skip77 xvfb-run xdotool import convert
shots=$(dirname "$nerid")/tests/screenshots
mkdir -p "$shots"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixture=$tmp/years
mkdir -p "$fixture"
# Mid-year, well inside each year's bin; the band's calendar is the time zone's.
export TZ=UTC
for entry in 2019-06-11:y2019-a 2021-06-10:y2021-a 2021-06-20:y2021-b \
        2023-06-11:y2023-a 2023-06-12:y2023-b 2023-06-13:y2023-c; do
    printf '%s\n' "${entry#*:}" >"$fixture/${entry#*:}.txt"
    touch -d "${entry%%:*} 12:00:00 UTC" "$fixture/${entry#*:}.txt"
done
e2e_private_homes "$tmp"

cat >"$tmp/inner.sh" <<'EOF'
set -euo pipefail
source "$NERID_E2E_COMMON"
nerid=$1 fixture=$2 shots=$3 tmp=$4
log=$tmp/nerid.log
fail() { echo "FAIL: $*"; echo "--- log"; cat "$log"; kill "$pid" 2>/dev/null || true; exit 1; }

# mark: the number of log lines so far; what follows an action is read after its mark.
mark() { wc -l <"$log"; }
# last_height MARK: the plot's height in the last layout after MARK ("height1: H"), or nothing.
last_height() { tail -n "+$(($1 + 1))" "$log" | sed -n 's/.*] height1: \([0-9.]*\)$/\1/p' | tail -n 1; }
# rows_after MARK: the rows of the last layout after MARK: its height less the fixed part, in
# label lines (line and fixed part are measured from the first two layouts below); "no"
# without a layout.
rows_after() {
    local h
    h=$(last_height "$1")
    if [ -z "$h" ]; then
        echo "no"
        return
    fi
    awk -v h="$h" -v c="$fixed" -v l="$line" 'BEGIN { printf "%.2f\n", (h - c) / l }'
}
# laid_out MARK: there is a layout after MARK.
laid_out() { [ -n "$(last_height "$1")" ]; }
# shows_rows MARK N: the last layout after MARK has N rows.
shows_rows() { [ "$(rows_after "$1")" = "$2.00" ]; }

# bars SHOT: the bars of the band in the window, one "x0 x1 y" line each (screen x, ends
# included), read along a row of the band: runs of at least 3 pixels of the plain bar colour (a
# bar under the pointer is darker). The bars all rise from one base line above the bottom strip,
# the lowest row of the window's lower part with such a run; the row read is 6 pixels above it,
# clear of the pointer's tick, which stands 4 points high on the strip, and inside every bar.
bars() {
    local low=160
    convert "$1" -crop "${WIDTH}x$low+$X+$((Y + HEIGHT - low))" +repage txt:- |
        awk -v ox="$X" -v oy="$((Y + HEIGHT - low))" -v w="$WIDTH" -F'[ ,:]+' '
            $0 ~ /#BFBFBF/ { on[$2 "," $1] = 1; row[$2 + 0]++ }
            function runs(y, print_them,   x, run, from, n) {
                n = 0; run = 0
                for (x = 0; x <= w; x++) {
                    if ((y "," x) in on) { if (!run) from = x; run++; continue }
                    if (run >= 3) {
                        n++
                        if (print_them) printf "%d %d %d\n", from + ox, x - 1 + ox, y + oy
                    }
                    run = 0
                }
                return n
            }
            END {
                base = -1
                for (y in row)
                    if (row[y] >= 3 && y + 0 > base && runs(y, 0)) base = y + 0
                if (base >= 6) runs(base - 6, 1)
            }'
}
# bar_height SHOT X0 X1 Y: the height of the bar from screen x X0 to X1 that crosses row Y (a
# line of bars), in pixels of the plain bar colour within the band (which is 48 points high):
# the most of any of its columns (the pointer's tick may cross one).
bar_height() {
    convert "$1" -crop "$(($3 - $2 + 1))x60+$2+$(($4 - 50))" +repage txt:- |
        awk -F'[ ,:]+' '$0 ~ /#BFBFBF/ { n[$1]++ } END { m = 0; for (x in n) if (n[x] > m) m = n[x]; print m }'
}
# shot NAME: a screenshot of the screen, with the pointer outside the plot so that no bar is
# marked, in $shots/distribution-NAME.png; its bars in $tmp/NAME.bars.
shot() {
    xdotool mousemove "$((X + WIDTH - 5))" "$((Y + HEIGHT - 5))"
    import -window root "$shots/distribution-$1.png"
    bars "$shots/distribution-$1.png" >"$tmp/$1.bars"
}
# bars_count NAME N: the screenshot NAME shows N bars.
bars_count() { [ "$(wc -l <"$tmp/$1.bars")" -eq "$2" ]; }
# shot_until NAME N: screenshots until one shows N bars (the band repaints after the layout).
shot_until() {
    for _ in $(seq 1 30); do
        shot "$1"
        bars_count "$1" "$2" && return 0
        sleep 0.2
    done
    return 1
}
# key KEYS...: the keys in the window, which keeps the keyboard focus.
key() {
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --window "$wid" --delay 150 "$@"
}

"$nerid" "$fixture" 2>"$log" &
pid=$!
wid=$(e2e_window "$pid" years) || fail "no window titled after the folder appeared"
e2e_wait 100 grep -q 'DataRep. return fileArray: 6 objects' "$log" || fail "the folder was not shown"
e2e_wait 50 laid_out 0 || fail "no layout logged"
eval "$(xdotool getwindowgeometry --shell "$wid")"

# Across: "changed", the item after "created" (the files were all made just now).
at=$(mark)
key alt+a Down
e2e_wait 50 bash -c "tail -n +$((at + 1)) '$log' | grep -q -- '-function: updateDisplay'" ||
    fail "choosing 'changed' across laid nothing out"
e2e_wait 50 laid_out "$at" || fail "no layout after choosing 'changed'"
plain=$(last_height "$at")

# View ▸ Distribution, through the menu's keys: the plot makes room for the band.
at=$(mark)
key alt+v t
e2e_wait 50 bash -c "tail -n +$((at + 1)) '$log' | grep -q '] height1: '" ||
    fail "View ▸ Distribution laid nothing out"
e2e_wait 30 bash -c "tail -n +$((at + 1)) '$log' | sed -n 's/.*] height1: //p' | tail -n 1 | grep -vqx '$plain'" ||
    fail "the plot took no room for the band (height stays $plain)"
banded=$(last_height "$at")
# 6 rows: height = 6 lines + the fixed part (margins and the band); the band's own share is
# what it added.
band=$(awk -v a="$banded" -v b="$plain" 'BEGIN { print a - b }')
line=$(awk -v h="$plain" 'BEGIN { print (h - 25) / 6 }')
fixed=$(awk -v h="$banded" -v l="$line" 'BEGIN { print h - 6 * l }')
awk -v b="$band" -v l="$line" 'BEGIN { exit !(b > 20 && b < 100 && l > 5 && l < 50) }' ||
    fail "odd layout: plot $plain high without the band, $banded with it"

shot_until all 3 || fail "the band shows $(wc -l <"$tmp/all.bars") bars, not one a year: $(cat "$tmp/all.bars")"
# The bars' heights follow the years' counts, 1, 2 and 3 (to a pixel: their tops are blended).
read -r _ _ row < <(sed -n 1p "$tmp/all.bars")
heights=$(while read -r x0 x1 y; do bar_height "$shots/distribution-all.png" "$x0" "$x1" "$y"; done <"$tmp/all.bars")
read -r h1 h2 h3 <<<"${heights//$'\n'/ }"
awk -v a="$h1" -v b="$h2" -v c="$h3" 'function near(v, w) { return v >= w - 1 && v <= w + 1 }
    BEGIN { exit !(c >= 15 && near(a, c / 3) && near(b, 2 * c / 3)) }' ||
    fail "bar heights $h1 $h2 $h3 are not as 1 : 2 : 3"
read -r b0 b1 _ < <(sed -n 2p "$tmp/all.bars")

# The pointer over the 2021 bar marks it: it is drawn darker, the others as they were.
bx=$(((b0 + b1) / 2)) by=$row
xdotool mousemove "$bx" "$by"
hovered=0
for _ in $(seq 1 30); do
    import -window root "$shots/distribution-hover.png"
    bars "$shots/distribution-hover.png" >"$tmp/hover.bars"
    if [ "$(cat "$tmp/hover.bars")" = "$(sed -n '1p;3p' "$tmp/all.bars")" ]; then
        hovered=1
        break
    fi
    sleep 0.2
done
[ "$hovered" = 1 ] || fail "the bar under the pointer is not marked: $(cat "$tmp/hover.bars")"

# The pointer leaves the window: no bar is marked any more.
shot_until left 3 || fail "after the pointer left, the band shows $(cat "$tmp/left.bars")"
cmp -s "$tmp/all.bars" "$tmp/left.bars" ||
    fail "after the pointer left, the bars are $(cat "$tmp/left.bars"), not $(cat "$tmp/all.bars")"

# A click on the 2021 bar: the plot shows that year's two entries, and the band its months.
at=$(mark)
xdotool mousemove "$bx" "$by" click 1
e2e_wait 50 shows_rows "$at" 2 || fail "after the click on 2021 the plot has $(rows_after "$at") rows, not 2"
shot_until year 1 || fail "the band of 2021 shows $(wc -l <"$tmp/year.bars") bars, not one (June): $(cat "$tmp/year.bars")"

# A click on June: the same two entries, and the band the days of June, two of them.
read -r j0 j1 _ <"$tmp/year.bars"
at=$(mark)
xdotool mousemove $(((j0 + j1) / 2)) "$row" click 1
e2e_wait 50 shows_rows "$at" 2 || fail "after the click on June the plot has $(rows_after "$at") rows, not 2"
shot_until june 2 || fail "the band of June 2021 shows $(wc -l <"$tmp/june.bars") bars, not two days: $(cat "$tmp/june.bars")"

# step KEYS ROWS NAME: the keys lay the plot out with ROWS rows, and the band shows the bars of
# the screenshot NAME again.
step() {
    local at
    at=$(mark)
    key "$1"
    e2e_wait 50 shows_rows "$at" "$2" || fail "after $1 the plot has $(rows_after "$at") rows, not $2"
    shot_until "$1-$3" "$(wc -l <"$tmp/$3.bars")" || true
    cmp -s "$tmp/$3.bars" "$tmp/$1-$3.bars" ||
        fail "after $1 the bars are '$(cat "$tmp/$1-$3.bars")', not those of $3 '$(cat "$tmp/$3.bars")'"
}
# Back a step at a time to all six, then forward again to June.
step alt+Left 2 year
step alt+Left 6 all
step alt+Right 2 year
step alt+Right 2 june

# Show All Entries starts again: all six, and neither Back nor Forward goes anywhere. Nothing to
# wait for: a second after each key lets a step that should not be there show itself, in any
# layout after the key (Forward could undo a wrong Back).
step ctrl+shift+l 6 all
for k in alt+Left alt+Right; do
    at=$(mark)
    key "$k"
    sleep 1
    other=$(tail -n "+$((at + 1))" "$log" | sed -n 's/.*] height1: \([0-9.]*\)$/\1/p' |
        awk -v c="$fixed" -v l="$line" '{ r = sprintf("%.2f", ($1 - c) / l) } r != "6.00" { print r; exit }')
    [ -z "$other" ] || fail "after Show All Entries, $k showed $other rows"
    shot "after-all-$k"
    cmp -s "$tmp/all.bars" "$tmp/after-all-$k.bars" ||
        fail "after Show All Entries, $k changed the bars to $(cat "$tmp/after-all-$k.bars")"
done

# heights NAME: the heights of the bars of the screenshot NAME, on one line.
heights() {
    local x0 x1 y out=
    while read -r x0 x1 y; do
        out="$out $(bar_height "$shots/distribution-$1.png" "$x0" "$x1" "$y")"
    done <"$tmp/$1.bars"
    echo "${out# }"
}

# While the plot shows 2021, another program adds an entry of July 2021 and one of 2019 (made
# elsewhere and moved in, so that they arrive with their times): the plot shows the one of 2021,
# the band a bar for July half as high as June's; Back shows all eight, the bars as 2 : 3 : 3.
at=$(mark)
xdotool mousemove "$bx" "$by" click 1
e2e_wait 50 shows_rows "$at" 2 || fail "after the second click on 2021 the plot has $(rows_after "$at") rows, not 2"
mkdir "$tmp/elsewhere"
for entry in 2021-07-15:new2021 2019-07-15:new2019; do
    printf '%s\n' "${entry#*:}" >"$tmp/elsewhere/${entry#*:}.txt"
    touch -d "${entry%%:*} 12:00:00 UTC" "$tmp/elsewhere/${entry#*:}.txt"
done
at=$(mark)
mv "$tmp/elsewhere/new2021.txt" "$tmp/elsewhere/new2019.txt" "$fixture/"
e2e_wait 50 bash -c "tail -n +$((at + 1)) '$log' | grep -q 'live update: 3 objects$'" ||
    fail "no 'live update: 3 objects' after two entries came, one of 2021"
e2e_wait 50 shows_rows "$at" 3 || fail "after the live update the plot has $(rows_after "$at") rows, not 3"
shot_until live 2 || fail "after the live update the band shows '$(cat "$tmp/live.bars")', not June and July"
[ "$(heights live)" = "$(heights year) $((($(heights year) + 1) / 2))" ] ||
    fail "after the live update the bars are $(heights live) high; June's was $(heights year)"
step alt+Left 8 all
[ "$(heights alt+Left-all)" = "$(heights all | awk '{ print $2, $3, $3 }')" ] ||
    fail "after the live update and Alt+Left the bars are $(heights alt+Left-all) high, not 2 : 3 : 3 of $(heights all)"

key ctrl+q 2>/dev/null || true
e2e_ended "$pid" || fail "still running after Ctrl+Q"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Ctrl+Q"
EOF

xvfb-run -a -s "-screen 0 1280x900x24" bash "$tmp/inner.sh" "$nerid" "$fixture" "$shots" "$tmp"
echo "PASS: a bar a year; clicks on 2021 and June showed its 2 entries with a bar a month, a day;"
echo "      Alt+Left back to all 6 a step at a time, Alt+Right forward again; Show All Entries"
echo "      started again; entries added meanwhile showed in the plot and the band as far as in range;"
echo "      screenshots in $shots/distribution-*.png"
