#!/bin/sh
# Builds the libFuzzer target into build-fuzz/fuzz_encode (clang with the fuzzer and sanitizer runtimes).
# Run:  build-fuzz/fuzz_encode -max_len=4096 -max_total_time=300 build-fuzz/corpus
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$root/backend" $(find "$root/backend" -name "*.cpp" -not -path "*/tests/*" | sort) "$root/tools/fuzz/fuzz_encode.cpp" \
    -o "$out/fuzz_encode"
echo "$out/fuzz_encode"
