#!/usr/bin/env bash
# Builds the common layer and the xBase engine with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs their tests, the replayed fuzz corpus included: any fault they report fails the run.
# Only those two folders, to keep CI short.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FOLDERS="common;xbase" \
    -DVELMORA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-sanitize -j2
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j2 --schedule-random
