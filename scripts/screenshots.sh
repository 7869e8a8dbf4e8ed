#!/usr/bin/env bash
# Renders the update dialog offscreen, in English and French, compact and after one complete
# update from a small sample extract served on 127.0.0.1, into docs/. Uses throw-away registries
# and folders, never the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh > /dev/null
mkdir -p docs
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT

build/tools/sampleextract --fm 200 --tv 50 --am 20 "$work/www" > /dev/null
build/tools/serve "$work/www" > "$work/url.txt" 2> /dev/null &
server=$!
for _ in $(seq 100); do
    [ -s "$work/url.txt" ] && break
    sleep 0.1
done
url="$(head -n 1 "$work/url.txt")baserad.zip"

for language in en fr; do
    locale=$([ "$language" = fr ] && echo fr_CA.UTF-8 || echo en_CA.UTF-8)
    # Compact: the first start, with the default settings.
    VELMORA_REGISTRY="$work/$language-compact.reg" LANG=$locale LC_ALL= \
        build/app/velmora --screenshot "docs/update-dialog-$language-compact.png"
    # After a run: the sample's address and a fresh folder of its own.
    mkdir -p "$work/$language/broadcast"
    cat > "$work/$language-run.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Orvant\\Velmora]
"UpdateWebAddress"="$url"

[HKEY_CURRENT_USER\\Software\\Orvant\\Misc]
"ZELBDir00"="$work/$language/broadcast/"
REG
    VELMORA_REGISTRY="$work/$language-run.reg" LANG=$locale LC_ALL= TMPDIR="$work" \
        XDG_STATE_HOME="$work/state" \
        build/app/velmora --screenshot "docs/update-dialog-$language-run.png" --after-run
done
echo "screenshots written to docs/"
