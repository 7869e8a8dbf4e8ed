#!/usr/bin/env bash
# Index building against GNU sort of the same keys, in the same run.
#
#   bench/xbase/index_bench.sh [ROUNDS]      (default 5; build first)
#
# 1. FMSTATIO.DBF of the sample generator at 200,000 and 800,000 stations: the four tags of
#    listmdx.dat built by `xbtool mdx`, against the four key sets (extracted to text beforehand,
#    not timed) sorted one after another by `LC_ALL=C sort -s --parallel=1 -S 64M` (-n for the
#    numeric ones). The two sides alternate ROUNDS times; CPU time is user plus system.
# 2. CONTOUR1.NDX over the full sample's CONTOURS.DBF by indexit.exe against sorting its keys.
# Prints the medians, their ratios (ours / sort) and each side's peak memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
build=$PWD/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command under /usr/bin/time and appends "cpu wall peakKB" to a file.
measure() {
    local out=$1
    shift
    /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$@" > /dev/null
    awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$work/time.txt" >> "$out"
}

report() {  # label ours-file theirs-file
    local label=$1 ours=$2 theirs=$3
    local oc ow om tc tw tm
    oc=$(cut -d' ' -f1 "$ours" | median); ow=$(cut -d' ' -f2 "$ours" | median)
    om=$(cut -d' ' -f3 "$ours" | sort -n | tail -1)
    tc=$(cut -d' ' -f1 "$theirs" | median); tw=$(cut -d' ' -f2 "$theirs" | median)
    tm=$(cut -d' ' -f3 "$theirs" | sort -n | tail -1)
    awk -v label="$label" -v oc="$oc" -v ow="$ow" -v om="$om" -v tc="$tc" -v tw="$tw" -v tm="$tm" 'BEGIN {
        print label
        printf "  ours:  cpu %6.3f s  wall %6.3f s  peak %6.1f MB\n", oc, ow, om / 1024
        printf "  sort:  cpu %6.3f s  wall %6.3f s  peak %6.1f MB\n", tc, tw, tm / 1024
        printf "  ratio (ours / sort): cpu %.2f  wall %.2f\n", oc / tc, ow / tw
    }'
}

tags=("CALLSIGN CALL_SIGN+BANNER C" "CITY UPPER(CITY) C" "CHANNEL CHANNEL N" "FREQUENCY FREQUENCY N")

for stations in 200000 800000; do
    dir="$work/fm$stations"
    mkdir -p "$dir"
    "$build/tools/sampleextract" --fm "$stations" --tv 0 --am 0 --keep-tables "$dir" > /dev/null
    table="$dir/tables/FMSTATIO.DBF"
    mdxargs=()
    sorts=""
    for i in "${!tags[@]}"; do
        read -r name expression kind <<< "${tags[$i]}"
        mdxargs+=(--tag "$name" "$expression")
        "$build/xbase/xbtool" keys "$table" "$expression" > "$dir/keys$i.txt"
        flags="-s --parallel=1 -S 64M"
        [ "$kind" = N ] && flags="$flags -n"
        sorts="$sorts LC_ALL=C sort $flags $dir/keys$i.txt > /dev/null;"
    done
    rm -f "$dir/tables/"{CONTOURS,APAT*}.DBF
    : > "$dir/ours.txt"; : > "$dir/theirs.txt"
    for _ in $(seq "$rounds"); do
        rm -f "$dir/tables/FMSTATIO.MDX"
        measure "$dir/ours.txt" "$build/xbase/xbtool" mdx "$table" "${mdxargs[@]}"
        measure "$dir/theirs.txt" sh -c "$sorts"
    done
    report "FMSTATIO, $stations records, four tags ($rounds rounds)" "$dir/ours.txt" "$dir/theirs.txt"
    rm -rf "$dir"
done

dir="$work/full"
mkdir -p "$dir"
"$build/tools/sampleextract" --keep-tables --fm 200000 --tv 50000 --am 20000 "$dir" > /dev/null
table="$dir/tables/CONTOURS.DBF"
records=$("$build/xbase/xbtool" structure "$table" | awk '/^records:/ { print $2 }')
"$build/xbase/xbtool" keys "$table" "CALLS_BANR+NAME" > "$dir/keys.txt"
: > "$dir/ours.txt"; : > "$dir/theirs.txt"
for _ in $(seq "$rounds"); do
    measure "$dir/ours.txt" "$build/tools/indexit.exe" "$table" "$dir/CONTOUR1.NDX" "CALLS_BANR+NAME"
    measure "$dir/theirs.txt" sh -c "LC_ALL=C sort -s --parallel=1 -S 64M $dir/keys.txt > /dev/null"
done
report "CONTOUR1.NDX, $records records of CONTOURS.DBF ($rounds rounds)" "$dir/ours.txt" "$dir/theirs.txt"
