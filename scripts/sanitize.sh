#!/usr/bin/env bash
# Builds every folder with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# test suite, the replayed fuzz corpora included: any fault they report fails the run.
# No -Werror here: g++ 12 gives false warnings under the sanitizers. Built at -O1 with line
# tables only (-g1), as the sanitizers' documentation advises: reports keep their file and line,
# and the build is shorter than RelWithDebInfo's -O2 -g.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -DVELMORA_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FOLDERS="" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVELMORA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-sanitize -j2
# verify_asan_link_order=0: the crash-safety test preloads its disk-fault library into the
# program it runs, ahead of the sanitizer's runtime.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j2 --schedule-random
