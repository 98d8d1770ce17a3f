#!/usr/bin/env bash
# Times `nerid --export` beside GNU find and ncdu on the benchmark tree (warm cache) and
# measures nerid's peak memory per record.
# Usage: bench/compare.sh [NERID_BINARY] [TREES_DIR]
#   NERID_BINARY  default: build/release/nerid, built here when missing
#   TREES_DIR     default: /tmp/nerid-bench, made by bench/make_trees.pl when missing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
nerid=${1:-}
trees=${2:-/tmp/nerid-bench}

# Tools of the comparison, installed when missing (Debian package names).
missing=()
for pair in hyperfine:hyperfine ncdu:ncdu time:/usr/bin/time findutils:find perl:perl; do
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
fi
[ -d "$trees/tree" ] && [ -d "$trees/empty" ] || perl "$top/bench/make_trees.pl" "$trees"
tree=$trees/tree
entries=$(find "$tree" -mindepth 1 | wc -l)
echo "tree: $tree, $entries entries; $(nproc) processors; load $(cut -d' ' -f1-3 /proc/loadavg)"

# "nerid" reads on one thread (NERID_SCAN_THREADS=1); "nerid-parallel" with its default helpers.
# The machine's load drifts, so the four commands run in rounds, each round in another order,
# and the means are taken over all rounds.
names=(nerid nerid-parallel find ncdu)
commands=("env NERID_SCAN_THREADS=1 $nerid --export /dev/null --subfolders --folders --invisibles $tree"
          "$nerid --export /dev/null --subfolders --folders --invisibles $tree"
          "find $tree -printf '%s %T@ %u %p\n'"
          "ncdu -0 -o /dev/null $tree")
csvs=()
trap 'rm -f "${csvs[@]}"' EXIT
for round in 0 1 2 3; do
    args=()
    for i in 0 1 2 3; do
        k=$(((i + round) % 4))
        args+=(-n "${names[$k]}" "${commands[$k]}")
    done
    csv=$(mktemp)
    csvs+=("$csv")
    hyperfine --warmup 2 --runs "${RUNS:-5}" -N --export-csv "$csv" "${args[@]}" >&2
done

awk -F, 'FNR > 1 { sum[$1] += $2; n[$1]++ }
END {
    for (k in sum) mean[k] = sum[k] / n[k]
    printf "mean seconds over %d rounds: nerid %.3f, nerid-parallel %.3f, find %.3f, ncdu %.3f\n",
        n["nerid"], mean["nerid"], mean["nerid-parallel"], mean["find"], mean["ncdu"]
    printf "single-threaded: find / nerid = %.2f (target at least 3), ncdu / nerid = %.2f (target at least 1)\n",
        mean["find"] / mean["nerid"], mean["ncdu"] / mean["nerid"]
    printf "parallel:        find / nerid = %.2f, ncdu / nerid = %.2f\n",
        mean["find"] / mean["nerid-parallel"], mean["ncdu"] / mean["nerid-parallel"]
}' "${csvs[@]}"

# Peak resident memory of the export of the tree less that of an empty folder, per entry.
peak() {
    env NERID_SCAN_THREADS="${2:-1}" /usr/bin/time -v "$nerid" --export /dev/null --subfolders --folders --invisibles "$1" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }'
}
empty=$(peak "$trees/empty")
for threads in 1 4; do
    full=$(peak "$tree" $threads)
    awk -v f="$full" -v e="$empty" -v n="$entries" -v t="$threads" 'BEGIN {
        printf "peak memory, %d thread(s): %d kB, empty folder %d kB: %.1f bytes per record (target at most 200)\n",
            t, f, e, (f - e) * 1024 / n
    }'
done
