#!/usr/bin/env bash
# Times `nerid --export /dev/null --subfolders --folders --invisibles` beside GNU find, ncdu, du,
# gdu and the floor of bare system calls (bench/scan_floor.cpp) on three trees, warm cache: the
# nested tree of bench/make_trees.pl, /usr and a flat folder of 200,000 files. Prints every
# ratio, nerid's thread-scaling table and its peak memory per record.
# Usage: bench/compare.sh [NERID_BINARY] [TREES_DIR]
#   NERID_BINARY  default: build/release/nerid, built here when missing
#   TREES_DIR     default: /tmp/nerid-bench, trees made there when missing
# Environment: PIN=0,1 runs every command pinned to those processors (taskset -c); RUNS runs per
# command and round (default 5); ROUNDS rounds, every other one in the reverse order (default 2);
# TREES="deep usr flat" the trees to time; BASELINE=another nerid binary timed beside (an earlier
# build, for before and after).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
nerid=${1:-}
trees=${2:-/tmp/nerid-bench}
runs=${RUNS:-5}
rounds=${ROUNDS:-2}

# Tools of the comparison, installed when missing (Debian package names).
missing=()
for pair in hyperfine:hyperfine ncdu:ncdu gdu:gdu time:/usr/bin/time findutils:find \
    coreutils:du perl:perl g++:g++ util-linux:taskset; do
    pkg=${pair%%:*} tool=${pair#*:}
    command -v "$tool" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ -z "$nerid" ]; then
    nerid=$top/build/release/nerid
    "$top/scripts/setup" "$top/build/release" -- -DCMAKE_BUILD_TYPE=Release -DNERID_BUILD_TESTS=OFF
    cmake --build "$top/build/release" --target nerid >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
floor=$work/scan_floor
g++ -O2 -std=c++20 -o "$floor" "$top/bench/scan_floor.cpp"

[ -d "$trees/tree" ] && [ -d "$trees/empty" ] || perl "$top/bench/make_trees.pl" "$trees"
if [ ! -d "$trees/flat200k" ]; then
    mkdir -p "$trees/flat200k.tmp"
    perl -e 'for my $i (1 .. 200000) { open(my $f, ">", sprintf("%s/file_%06d.txt", $ARGV[0], $i)) or die; }' \
        "$trees/flat200k.tmp"
    mv "$trees/flat200k.tmp" "$trees/flat200k"
fi
declare -A path=([deep]=$trees/tree [usr]=/usr [flat]=$trees/flat200k)

pin=()
if [ -n "${PIN:-}" ]; then
    pin=(taskset -c "$PIN")
fi
cores=$("${pin[@]}" nproc)
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "$(nproc) processors, $cores used${PIN:+ (taskset -c $PIN)}; load $(load); runs $runs per round, $rounds rounds"

# Mean over the rounds of each command's median seconds, every other round in the reverse order,
# since the machine's load drifts. Arguments: a tag, then pairs of name and command.
declare -A median
measure() {
    local tag=$1
    shift
    local names=() commands=()
    while [ $# -gt 0 ]; do
        names+=("$1")
        commands+=("$2")
        shift 2
    done
    local n=${#names[@]} csvs=() round i k
    for ((round = 0; round < rounds; round++)); do
        local args=()
        for ((i = 0; i < n; i++)); do
            k=$((round % 2 == 0 ? i : n - 1 - i))
            args+=(-n "${names[$k]}" "${pin[*]} ${commands[$k]}")
        done
        csvs+=("$work/$tag.$round.csv")
        hyperfine --warmup 2 --runs "$runs" -N --export-csv "$work/$tag.$round.csv" "${args[@]}" \
            >/dev/null 2>&1
    done
    while IFS=' ' read -r name value; do
        median[$tag.$name]=$value
    done < <(awk -F, 'FNR > 1 { sum[$1] += $4; n[$1]++ } END { for (k in sum) print k, sum[k] / n[k] }' "${csvs[@]}")
}

export_args="--export /dev/null --subfolders --folders --invisibles"
for tree in ${TREES:-deep usr flat}; do
    dir=${path[$tree]}
    entries=$(find "$dir" -mindepth 1 2>/dev/null | wc -l)
    before=$(load)
    set -- nerid "$nerid $export_args $dir" \
        nerid-1 "env NERID_SCAN_THREADS=1 $nerid $export_args $dir" \
        floor "$floor $dir" \
        find "find $dir -printf '%s %T@ %u %p\n'" \
        ncdu "ncdu -0 -o /dev/null $dir" \
        du "du -s $dir" \
        gdu "gdu -n -p $dir"
    [ -n "${BASELINE:-}" ] && set -- "$@" before "$BASELINE $export_args $dir"
    measure "$tree" "$@"
    echo "$tree: load $before before, $(load) after"
    awk -v t="$tree" -v e="$entries" -v n="${median[$tree.nerid]}" -v n1="${median[$tree.nerid-1]}" \
        -v fl="${median[$tree.floor]}" -v f="${median[$tree.find]}" -v nc="${median[$tree.ncdu]}" \
        -v du="${median[$tree.du]}" -v g="${median[$tree.gdu]}" -v b="${median[$tree.before]:-0}" 'BEGIN {
        printf "%s (%d entries), median ms: nerid %.0f, nerid 1 thread %.0f, floor %.0f, find %.0f, ncdu %.0f, du %.0f, gdu %.0f",
            t, e, n * 1000, n1 * 1000, fl * 1000, f * 1000, nc * 1000, du * 1000, g * 1000
        if (b > 0) printf ", before %.0f", b * 1000
        printf "\n  find/nerid %.2f, gdu/nerid %.2f, ncdu/nerid %.2f, du/nerid %.2f, 1 thread/floor %.2f",
            f / n, g / n, nc / n, du / n, n1 / fl
        if (b > 0) printf ", before/nerid %.2f", b / n
        printf "\n"
    }'
done

# Thread scaling: nerid alone, each count up to the processors in use.
counts=()
for t in 1 2 4 8 16; do
    [ "$t" -le "$cores" ] && counts+=("$t")
done
[ "${counts[-1]}" -ne "$cores" ] && [ "$cores" -lt 16 ] && counts+=("$cores")
header="threads"
declare -A row
before=$(load)
for tree in ${TREES:-deep usr flat}; do
    dir=${path[$tree]}
    header+=" | $tree ms"
    set --
    for t in "${counts[@]}"; do
        set -- "$@" "t$t" "env NERID_SCAN_THREADS=$t $nerid $export_args $dir"
    done
    measure "scale-$tree" "$@"
    for t in "${counts[@]}"; do
        row[$t]+=" | $(awk -v s="${median[scale-$tree.t$t]}" 'BEGIN { printf "%.0f", s * 1000 }')"
    done
done
echo "thread scaling, median ms (load $before before, $(load) after)"
echo "$header"
for t in "${counts[@]}"; do
    echo "$t${row[$t]}"
done

# Peak resident memory of the export of the nested tree less that of an empty folder, per entry.
peak() {
    env NERID_SCAN_THREADS="$2" "${pin[@]}" /usr/bin/time -v "$nerid" $export_args "$1" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }'
}
entries=$(find "${path[deep]}" -mindepth 1 | wc -l)
empty=$(peak "$trees/empty" 1)
for threads in 1 "$cores"; do
    full=$(peak "${path[deep]}" "$threads")
    awk -v f="$full" -v e="$empty" -v n="$entries" -v t="$threads" 'BEGIN {
        printf "peak memory, %d thread(s): %d kB, empty folder %d kB: %.1f bytes per record (target at most 200)\n",
            t, f, e, (f - e) * 1024 / n
    }'
done
