#!/usr/bin/env bash
# Builds, with ThreadSanitizer, only the tests of the parts that run threads, and runs them:
# the index builder's sort workers (the xBase engine's .MDX and .NDX builds and their progress),
# the download's progress and the install's checker thread (the update's actions), the batch
# runner's worker (the index actions), and the program's signal handling (the hostile runs and
# the crash-safe install, whose velmora is built the same way; the cancel token at each step of a
# run). Any race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build-tsan -DVELMORA_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVELMORA_FOLDERS="common;xbase;model;index;data;translate;widgets;settings;app" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan -j2 --target xbase_tests actions_tests hostile_tests readlock_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
# Suites not built here register as "..._NOT_BUILT"; of the xBase engine's, only the builds; the
# French runs add no thread.
ctest --test-dir build-tsan --output-on-failure -j2 --schedule-random -E '(_NOT_BUILT|/fr_FR)$' \
    -R '(^|/)(Mdxfile|Ndxfile|KeySorter|BuildProgress|ReferenceBuilder|Download|Unzip|Install|EndToEnd|IndexActions|Headless|CrashSafe|HostileArchive|HostileRun|ReadLock|SystemCheck|CancelTokenRun)'
