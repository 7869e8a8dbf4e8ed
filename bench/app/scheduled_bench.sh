#!/usr/bin/env bash
# What a scheduled run costs when nothing changed, against the plain tools doing the same work in
# the same run: a first headless update of a large sample extract, then an unchanged run (our
# `serve` sends no validators, so the run downloads the archive and compares checksums: the
# worst case) against `curl` of the archive plus `sha256sum` of it and of the installed files;
# and `--verify` against `sha256sum` of the installed files.
#
#   bench/app/scheduled_bench.sh [FM TV AM]    (default 200000 50000 20000; build first;
#                                                BUILD=folder for another build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
fm=${1:-200000}; tv=${2:-50000}; am=${3:-20000}
build=${BUILD:-build}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/ours"

echo "sample extract: $fm FM, $tv TV, $am AM stations"
. scripts/demo.sh
serve_sample "$work/www" --fm "$fm" --tv "$tv" --am "$am" > /dev/null
export VELMORA_REGISTRY="$work/registry.reg"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
velmora() {
    "$build/app/velmora" --headless --language en --url "$url" --folder "$work/ours" \
        --ndx on --mdx on --log "$work/velmora.log" "$@"
}

t0=$(now); velmora > "$work/first.txt"; t1=$(now)
[ "$(tail -n 1 "$work/first.txt")" = updated ] || { cat "$work/first.txt"; exit 1; }
sync
t2=$(now); velmora > "$work/second.txt"; t3=$(now)
[ "$(tail -n 1 "$work/second.txt")" = unchanged ] || { cat "$work/second.txt"; exit 1; }
t4=$(now); velmora --verify "$work/ours" > "$work/verify.txt"; t5=$(now)
[ "$(tail -n 1 "$work/verify.txt")" = verified ] || { cat "$work/verify.txt"; exit 1; }

# The same work with the plain tools.
t6=$(now)
curl -s -o "$work/copy.zip" "$url"
sha256sum "$work/copy.zip" > /dev/null
sha256sum "$work/ours/"* > /dev/null
t7=$(now)
sha256sum "$work/ours/"* > /dev/null
t8=$(now)

full=$(seconds "$t0" "$t1"); unchanged=$(seconds "$t2" "$t3"); verify=$(seconds "$t4" "$t5")
plain=$(seconds "$t6" "$t7"); sums=$(seconds "$t7" "$t8")
size=$(du -sm --exclude=.velmora "$work/ours" | awk '{ print $1 }')
printf '\n%d MB installed, archive %d MB\n' "$size" "$(du -m "$work/www/baserad.zip" | awk '{ print $1 }')"
printf '%-45s %8s s\n' "first update (download, indexes, install)" "$full"
printf '%-45s %8s s\n' "unchanged run" "$unchanged"
printf '%-45s %8s s\n' "curl + sha256sum of archive and files" "$plain"
printf '%-45s %8s s\n' "--verify (checksums, tables, indexes)" "$verify"
printf '%-45s %8s s\n' "sha256sum of the installed files" "$sums"
awk -v u="$unchanged" -v f="$full" -v p="$plain" -v v="$verify" -v s="$sums" 'BEGIN {
    if (f > 0) printf "ratio unchanged run / first update:      %.2f\n", u / f
    if (p > 0) printf "ratio unchanged run / (curl + sha256sum): %.2f\n", u / p
    if (s > 0) printf "ratio --verify / sha256sum:              %.2f\n", v / s }'
