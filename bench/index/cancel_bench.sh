#!/usr/bin/env bash
# Cancel during the .MDX step: how long from the press to the end of the step, as a ratio of
# the whole step's time in the same run, and the longest gap between the build's callbacks.
#
#   bench/index/cancel_bench.sh [STATIONS [ROUNDS]]   (default 800000 3; build first, into
#                                                      BUILD=build unless set)
#
# The table is the sample generator's FMSTATIO.DBF; its four tags of listmdx.dat are built as
# the update's step builds them (one entry at a time, each rebuilding the table's index).
set -euo pipefail
cd "$(dirname "$0")/../.."
stations=${1:-800000}
rounds=${2:-3}
build=${BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/sampleextract" --fm "$stations" --tv 0 --am 0 --keep-tables "$work" > /dev/null
rm -f "$work/tables/"{CONTOURS,APAT*}.DBF
grep '^FMSTATIO ' tools/listmdx.dat > "$work/listmdx.dat"
echo "FMSTATIO.DBF, $stations records, $(wc -l < "$work/listmdx.dat") entries, $rounds rounds"
"$build/bench/index/mdx_cancel_bench" "$work/tables" "$work/listmdx.dat" "$rounds"
