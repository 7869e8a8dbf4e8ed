#!/usr/bin/env bash
# The install step ("Move Files") of a headless update of a large sample extract, against `cp`
# of the same files into a folder followed by `sync`, in the same run. The update installs over
# the previous extract (a first update puts one there), so every table is replaced through the
# journal and every table and index is verified first, as on a workstation.
#
#   bench/app/install_bench.sh [FM TV AM]      (default 200000 50000 20000; build first;
#                                                BUILD=folder for another build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
fm=${1:-200000}; tv=${2:-50000}; am=${3:-20000}
build=${BUILD:-build}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/copy"

echo "sample extract: $fm FM, $tv TV, $am AM stations"
. scripts/demo.sh
serve_sample "$work/www" --fm "$fm" --tv "$tv" --am "$am" > /dev/null
export VELMORA_REGISTRY="$work/registry.reg"

update() {  # one headless update, each output line stamped with the time it appeared
    # --force: the second update installs the same extract again.
    "$build/app/velmora" --headless --language en --url "$url" --folder "$work/ours" \
        --ndx on --mdx on --force --log "$work/velmora.log" |
        while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done > "$work/log.txt"
    grep -q "Update completed successfully" "$work/log.txt" || { cat "$work/log.txt"; exit 1; }
}
update  # the previous extract
sync
update
install_s=$(awk '
    index($0, "[ .. ] Move Files") { begin = $1 }
    index($0, "[ OK ] Move Files") && begin { printf "%.2f", $1 - begin; exit }' "$work/log.txt")

# The same files, copied and made durable the plain way.
t0=$(date +%s.%N)
cp "$work/ours/"* "$work/copy/"
sync
t1=$(date +%s.%N)
cp_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')

files=$(find "$work/ours" -maxdepth 1 -type f | wc -l)
size=$(du -sm --exclude=.velmora "$work/ours" | awk '{ print $1 }')
printf '\n%d files, %d MB installed\n' "$files" "$size"
printf '%-40s %8s s\n' "install step (verify, stage, journal)" "$install_s"
printf '%-40s %8s s\n' "cp of the same files + sync" "$cp_s"
awk -v a="$install_s" -v b="$cp_s" 'BEGIN { if (b > 0) printf "ratio install / (cp + sync): %.2f\n", a / b }'
