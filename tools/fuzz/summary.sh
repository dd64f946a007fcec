#!/bin/bash
# Figures of a campaign (tools/fuzz/campaign.sh), per target: executions summed over all its runs, the corpus
# size, edges covered when the whole corpus is replayed, and the saved inputs of crashes, leaks, timeouts and
# running out of memory.
# Usage: tools/fuzz/summary.sh [TARGET...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz/campaign"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for d in "$out"/fuzz_*; do targets+=("$(basename "$d")"); done
fi
printf '%-18s %12s %8s %8s %s\n' target executions corpus edges artifacts
for t in "${targets[@]}"; do
    dir="$out/$t"
    runs=0
    for log in "$dir"/log*.txt; do
        # Each run of the fork-mode parent starts with its seed line; its last "#N:" line counts its executions.
        n=$(awk '/^INFO: Seed:/ { sum += last; last = 0 } /^#[0-9]+: cov:/ { last = substr($1, 2) + 0 }
                 END { print sum + last }' "$log")
        runs=$((runs + ${n:-0}))
    done
    corpus=$(ls "$dir/corpus" | wc -l)
    edges=$(cd "$dir" && "$root/build-fuzz/$t" -runs=0 -timeout=30 -rss_limit_mb=3072 "$dir/corpus" 2>&1 |
        grep -oE 'INITED cov: [0-9]+' | tr -dc 0-9)
    printf '%-18s %12s %8s %8s %s\n' "$t" "$runs" "$corpus" "${edges:-?}" "$(ls "$dir/artifacts" | tr '\n' ' ')"
done
