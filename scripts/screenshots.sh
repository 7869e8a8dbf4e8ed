#!/usr/bin/env bash
# Renders the update dialog offscreen, in English and French, compact and after one run, into
# docs/. Uses a throw-away registry, never the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh > /dev/null
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for language in en fr; do
    locale=$([ "$language" = fr ] && echo fr_CA.UTF-8 || echo en_CA.UTF-8)
    for state in compact run; do
        export VELMORA_REGISTRY="$work/$language-$state.reg"
        extra=$([ "$state" = run ] && echo --after-run || true)
        LANG=$locale LC_ALL= build/app/velmora --screenshot "docs/update-dialog-$language-$state.png" $extra 2>/dev/null
    done
done
echo "screenshots written to docs/"
