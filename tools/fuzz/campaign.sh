#!/bin/bash
# Long fuzzing campaign outside CI: each target in libFuzzer's fork mode (it keeps going after a crash,
# timeout or out-of-memory and saves the input), on a growing corpus seeded from tools/fuzz/corpus/<target>.
# Usage: tools/fuzz/campaign.sh SECONDS PARALLEL [TARGET[:JOBS]...]   (default: every built fuzz_* target)
# JOBS (default 1) is the number of fuzzing processes of that target; give slow targets more.
# Results: build-fuzz/campaign/<target>/{corpus,artifacts,log.txt}; a summary line per target at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:?seconds per target}
parallel=${2:?targets run at a time}
shift 2
out="$root/build-fuzz/campaign"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$root"/tools/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
# The binaries are copied so that rebuilding during the campaign does not pull them away under it.
mkdir -p "$out/bin"
for t in "${targets[@]%%:*}"; do cp "$root/build-fuzz/$t" "$out/bin/$t.new" && mv "$out/bin/$t.new" "$out/bin/$t"; done

run_one() {
    local t=${1%%:*} jobs=1 opts=()
    [[ $1 == *:* ]] && jobs=${1#*:}
    local dir="$out/$t"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    for d in "$root/tools/fuzz/corpus/$t" "$root/tools/fuzz/regressions/$t"; do
        [ -d "$d" ] && cp -n "$d/"* "$dir/corpus/" 2>/dev/null || true
    done
    [ -f "$root/tools/fuzz/$t.dict" ] && opts+=("-dict=$root/tools/fuzz/$t.dict")
    [ -f "$root/tools/fuzz/$t.options" ] && read -r -a extra <"$root/tools/fuzz/$t.options" && opts+=("${extra[@]}")
    (cd "$dir" && "$out/bin/$t" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=30 \
        -rss_limit_mb=3072 -max_total_time="$seconds" -artifact_prefix="$dir/artifacts/" "${opts[@]}" \
        "$dir/corpus" >>"$dir/log.txt" 2>&1) || true
    echo "$t $(grep -E '^#[0-9]+: cov:' "$dir/log.txt" | tail -1)"
}
export -f run_one
export out root seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
