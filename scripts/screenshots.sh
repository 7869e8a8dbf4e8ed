#!/usr/bin/env bash
# Renders the update dialog offscreen, in English and French, compact and after one complete
# update from a small sample extract served on 127.0.0.1, into docs/. Uses throw-away registries
# and folders, never the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh > /dev/null
mkdir -p docs
work=$(mktemp -d)
. scripts/demo.sh
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
serve_sample "$work/www" --fm 200 --tv 50 --am 20 > /dev/null

for language in en fr; do
    locale=$([ "$language" = fr ] && echo fr_CA.UTF-8 || echo en_CA.UTF-8)
    # Compact: the first start, with the default settings.
    VELMORA_REGISTRY="$work/$language-compact.reg" LANG=$locale LC_ALL= \
        build/app/velmora --screenshot "docs/update-dialog-$language-compact.png"
    # After a run: the sample's address and a fresh folder of its own.
    mkdir -p "$work/$language/broadcast"
    demo_registry "$work/$language-run.reg" "$url" "$work/$language/broadcast/"
    VELMORA_REGISTRY="$work/$language-run.reg" LANG=$locale LC_ALL= TMPDIR="$work" \
        XDG_STATE_HOME="$work/state" \
        build/app/velmora --screenshot "docs/update-dialog-$language-run.png" --after-run
done
echo "screenshots written to docs/"
