#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and fuzzes them, two at a time, each for SECONDS (default 300):
#   scripts/fuzz.sh [SECONDS] [TARGET...]      TARGET as listed below, e.g. modelfuzz_Borders
# Each target starts from a copy of its saved corpus (tests/FOLDER/fuzz-corpus/NAME) in
# build-fuzz/corpus/; what it finds that breaks a check is left in build-fuzz/findings/ with
# libFuzzer's log beside it. A finding, once fixed, goes into the saved corpus so the suite
# replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true

# target -> saved corpus folder
declare -A corpus=(
    [commonfuzz_RegistryFile]=common/fuzz-corpus/registry
    [commonfuzz_Minisign]=common/fuzz-corpus/minisign
    [xbfuzz_TableReader]=xbase/fuzz-corpus/table
    [xbfuzz_IndexReader]=xbase/fuzz-corpus/index
    [xbfuzz_ExpressionParser]=xbase/fuzz-corpus/expression
    [xbfuzz_QuotedLiteral]=xbase/fuzz-corpus/literal
    [modelfuzz_Pattern]=model/fuzz-corpus/pattern
    [modelfuzz_AntennaPattern]=model/fuzz-corpus/antenna-pattern
    [modelfuzz_AntennaPatternList]=model/fuzz-corpus/antenna-pattern-list
    [modelfuzz_StationFile]=model/fuzz-corpus/station
    [modelfuzz_OldStationFile]=model/fuzz-corpus/old-station
    [modelfuzz_PropagationTables]=model/fuzz-corpus/propagation-tables
    [modelfuzz_Borders]=model/fuzz-corpus/borders
    [modelfuzz_TerrainGrid]=model/fuzz-corpus/terrain-grid
    [indexfuzz_MdxListing]=index/fuzz-corpus/mdx-listing
    [datafuzz_LikePattern]=data/fuzz-corpus/like-pattern
    [settingsfuzz_Credentials]=settings/fuzz-corpus/credentials
    [appfuzz_Manifest]=app/fuzz-corpus/manifest
    [appfuzz_InstallJournal]=app/fuzz-corpus/install-journal
    [appfuzz_ZipMembers]=app/fuzz-corpus/zip-members
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${!corpus[@]}")
fi

if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CXX=clang++ cmake -S . -B build-fuzz -DVELMORA_WERROR=OFF -DVELMORA_BUILD_TESTS=OFF \
        -DVELMORA_BUILD_BENCH=OFF \
        -DVELMORA_FOLDERS="common;xbase;model;index;data;translate;widgets;settings;app" \
        -DVELMORA_COMMON_FUZZ=ON -DVELMORA_XBASE_FUZZ=ON -DVELMORA_MODEL_FUZZ=ON \
        -DVELMORA_INDEX_FUZZ=ON -DVELMORA_DATA_FUZZ=ON -DVELMORA_SETTINGS_FUZZ=ON \
        -DVELMORA_APP_FUZZ=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link"
fi
cmake --build build-fuzz -j2 --target "${targets[@]}"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run() {
    local target=$1 work=build-fuzz/corpus/$1 found=build-fuzz/findings/$1
    mkdir -p "$work" "$found"
    cp -n "tests/${corpus[$target]}"/* "$work"/ 2>/dev/null || true
    local exe
    exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -1)
    if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$found/" "$work" > "$found.log" 2>&1; then
        echo "$target: clean for ${seconds} s ($(grep -o 'cov: [0-9]*' "$found.log" | tail -1))"
    else
        echo "$target: FOUND a fault, see $found.log and $found/"
        return 1
    fi
}
status=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    run "${targets[i]}" &
    first=$!
    second=""
    if [ $((i + 1)) -lt ${#targets[@]} ]; then
        run "${targets[i + 1]}" &
        second=$!
    fi
    wait $first || status=1
    [ -z "$second" ] || wait "$second" || status=1
done
exit $status
