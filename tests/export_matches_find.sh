#!/usr/bin/env bash
# The export of a whole tree lists exactly what find lists, with the same sizes and
# modification times. Usage: export_matches_find.sh NERID_BINARY SOURCE_DIR [FOLDER]
set -euo pipefail
nerid=$1
folder=${3:-/usr/share/doc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C

"$nerid" --export "$work/export.csv" --subfolders --folders --invisibles "$folder" 2>"$work/log"

# size, modification time to the second, path; from the CSV (RFC 4180 quoting, one line
# per record) and from find.
awk '
function unquote(s) { if (s ~ /^".*"$/) { s = substr(s, 2, length(s) - 2); gsub(/""/, "\"", s) } return s }
NR > 1 {
    n = 0; field = ""; quoted = 0
    for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "\"") quoted = !quoted
        if (c == "," && !quoted) { f[++n] = unquote(field); field = ""; continue }
        field = field c
    }
    f[++n] = unquote(field)
    t = f[6]; sub(/\+00:00$/, "", t)
    print f[4] " " t " " f[2]
}' "$work/export.csv" | sort >"$work/nerid.txt"
find "$folder" -mindepth 1 -printf '%s %TY-%Tm-%TdT%TH:%TM:%TS %p\n' |
    sed 's/\.[0-9]* / /' | sort >"$work/find.txt"

if ! cmp -s "$work/nerid.txt" "$work/find.txt"; then
    echo "export and find differ:" >&2
    diff "$work/find.txt" "$work/nerid.txt" | head -20 >&2
    exit 1
fi
count=$(wc -l <"$work/find.txt")
[ "$count" -gt 0 ] || { echo "find listed nothing in $folder" >&2; exit 1; }
grep -q "files count: $count\$" "$work/log" || { echo "log does not say files count: $count" >&2; exit 1; }
echo "export matches find: $count entries"
