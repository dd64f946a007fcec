#!/bin/bash
# CI fuzz step: builds every tools/fuzz/fuzz_*.cpp and runs each for a fixed time on its committed corpus
# and the reproducers of past findings in tools/fuzz/regressions/<target> (replayed first). Fails on any crash, leak, sanitizer
# report or timeout, printing the input that caused it.
# Usage: tools/fuzz/ci.sh [SECONDS_PER_TARGET] [PARALLEL]   (defaults 40 and 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-40}
parallel=${2:-2}
"$root/tools/fuzz/build.sh" "$parallel" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
    local t=$1 opts=() dir="$work/$1"
    mkdir -p "$dir/new"
    [ -f "$root/tools/fuzz/$t.dict" ] && opts+=("-dict=$root/tools/fuzz/$t.dict")
    [ -f "$root/tools/fuzz/$t.options" ] && read -r -a extra <"$root/tools/fuzz/$t.options" && opts+=("${extra[@]}")
    local seeds=()
    for d in "$root/tools/fuzz/corpus/$t" "$root/tools/fuzz/regressions/$t"; do [ -d "$d" ] && seeds+=("$d"); done
    # New inputs go to a scratch directory; the committed corpus is only read.
    if (cd "$dir" && TMPDIR="$dir" "$root/build-fuzz/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$dir/" "${opts[@]}" "$dir/new" "${seeds[@]}" >"$dir/log" 2>&1); then
        echo "$t: ok, $(grep -E 'stat::number_of_executed_units' "$dir/log" | awk '{print $2}') runs," \
            "$(grep -E '^#[0-9]+.*DONE' "$dir/log" | grep -oE 'cov: [0-9]+')"
    else
        echo "$t: FAILED"
        grep -E -A40 '^==[0-9]+==|runtime error|invariant broken' "$dir/log" | head -80
        for a in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*; do
            [ -f "$a" ] && echo "input $(basename "$a"): $(od -An -tx1 -v "$a" | tr -d ' \n' | head -c 4000)"
        done
        return 1
    fi
}
export -f run_one
export root work seconds

targets=()
for f in "$root"/tools/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
if printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'; then
    echo "fuzz: ${#targets[@]} targets passed"
else
    echo "fuzz: a target failed"
    exit 1
fi
