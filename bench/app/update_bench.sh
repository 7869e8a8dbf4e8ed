#!/usr/bin/env bash
# A whole headless update of a large sample extract, step by step, against the command-line
# equivalents of the steps that build no index (curl, unzip, cp), in the same run.
#
#   bench/app/update_bench.sh [FM TV AM]      (default 200000 50000 20000; build first)
#
# Our times come from the moments the update prints each step's start and end.
set -euo pipefail
cd "$(dirname "$0")/../.."
fm=${1:-200000}; tv=${2:-50000}; am=${3:-20000}
build=build
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/ours" "$work/theirs/unzipped" "$work/theirs/folder"

echo "sample extract: $fm FM, $tv TV, $am AM stations"
/usr/bin/time -f "  generated in %e s, peak memory %M KB" "$build/tools/sampleextract" --fm "$fm" --tv "$tv" --am "$am" "$work/www" > /dev/null
ls -l "$work/www/baserad.zip" | awk '{printf "  archive %.1f MB\n", $5 / 1e6}'

. scripts/demo.sh
serve_folder "$work/www"

# Our update, each output line stamped with the time it appeared.
export VELMORA_REGISTRY="$work/registry.reg"
start=$(date +%s.%N)
/usr/bin/time -f "%M" -o "$work/peak.txt" "$build/app/velmora" --headless --language en \
    --url "$url" --folder "$work/ours" --ndx on --mdx on --log "$work/velmora.log" |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done > "$work/log.txt"
total=$(awk -v s="$start" 'END { printf "%.2f", $1 - s }' "$work/log.txt")
grep -q "Update completed successfully" "$work/log.txt" || { cat "$work/log.txt"; exit 1; }

step() {  # seconds between "[ .. ] LABEL" and the end of that step
    awk -v label="$1" '
        index($0, "[ .. ] " label) { begin = $1 }
        index($0, "[ OK ] " label) && begin { printf "%.2f", $1 - begin; exit }' "$work/log.txt"
}
timed() {  # seconds a command takes
    local t0 t1
    t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }'
}

curl_s=$(timed curl -s -o "$work/theirs/baserad.zip" "$url")
unzip_s=$(timed unzip -q -o -j "$work/theirs/baserad.zip" -d "$work/theirs/unzipped")
cp_s=$(timed cp "$work/theirs/unzipped/"* "$work/theirs/folder/")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "-" }'; }
printf '\n%-36s %9s %9s %9s\n' "step" "ours s" "tool s" "tool/ours"
printf '%-36s %9s\n' "Check System Status" "$(step 'Check System Status')"
printf '%-36s %9s %9s %9s\n' "Download Database (curl)" "$(step 'Download Database')" "$curl_s" "$(ratio "$(step 'Download Database')" "$curl_s")"
printf '%-36s %9s %9s %9s\n' "Extract (unzip -j)" "$(step 'Extract Database')" "$unzip_s" "$(ratio "$(step 'Extract Database')" "$unzip_s")"
printf '%-36s %9s\n' "Creating .NDX Files" "$(step 'Creating .NDX Files')"
printf '%-36s %9s\n' "Creating .MDX Files" "$(step 'Creating .MDX Files')"
printf '%-36s %9s %9s %9s\n' "Move Files (cp of the tables)" "$(step 'Move Files')" "$cp_s" "$(ratio "$(step 'Move Files')" "$cp_s")"
printf '%-36s %9s\n' "whole update" "$total"
printf 'peak memory of the update: %.0f MB\n' "$(awk '{ print $1 / 1024 }' "$work/peak.txt")"
du -sh "$work/ours" | awk '{ print "installed: " $1 }'
