#!/bin/sh
# Builds every libFuzzer target tools/fuzz/fuzz_*.cpp into build-fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; the library itself is instrumented for coverage).
# Usage: tools/fuzz/build.sh [jobs]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-$(nproc)}
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DVORN_FUZZ=ON -DVORN_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs"
