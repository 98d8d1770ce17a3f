#!/usr/bin/env bash
# Memory over 20 reloads of a large folder in a document window (offscreen), beside the same run
# with MALLOC_ARENA_MAX=1 (all threads share one malloc arena: what reusing threads aims for).
#   bench/reload_memory.sh [BUILD_DIR] [TREE]
# TREE defaults to /tmp/nerid-trees/t1m/tree (perl bench/make_trees.pl /tmp/nerid-trees/t1m 1000000).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build/test}"
tree="${2:-/tmp/nerid-trees/t1m/tree}"
for arenas in default 1; do
    if [ "$arenas" = 1 ]; then export MALLOC_ARENA_MAX=1; fi
    echo "== malloc arenas: $arenas"
    NERID_RELOAD_TREE="$tree" "$build/bench/bench_reload" --benchmark_counters_tabular=true 2>&1 |
        grep -E "BM_Reloads|records"
done
