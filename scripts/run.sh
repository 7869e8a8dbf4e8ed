#!/usr/bin/env bash
# The main job, as a demonstration that touches nothing of the user's: set up and build,
# generate a sample extract, serve it on 127.0.0.1 with our small server, and run one complete
# update into build/demo/broadcast with a registry file of its own (build/demo/registry.reg).
# With a display the update dialog opens, set up for the demo (press Start); without one the
# update runs headless. Then the installed files are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh > build.log 2>&1 || { tail -40 build.log; exit 1; }
rm -f build.log

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/broadcast"
export VELMORA_REGISTRY="$demo/registry.reg"

echo "== Generating a sample extract"
. scripts/demo.sh
server=
trap '[ -n "$server" ] && kill $server 2>/dev/null || true' EXIT
serve_sample "$demo/www" --fm 2000 --tv 500 --am 200
# Signed as a publisher would: the update installs it only once the signature verifies.
sign_sample "$demo/www" "$demo/keys"
echo "== Serving it at $url, signed with the key of $demo/keys/publisher.pub"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # The dialog reads its settings from the demo registry: the address and the demo folder.
    demo_registry "$VELMORA_REGISTRY" "$url" "$demo/broadcast/" "$public_key"
    echo "== Opening the update dialog: press Start"
    build/app/velmora
else
    echo "== No display: updating headless"
    build/app/velmora --headless --url "$url" --folder "$demo/broadcast" \
        --public-key "$public_key" --save-settings --log "$demo/velmora.log"
fi

echo "== Installed in $demo/broadcast"
ls -l "$demo/broadcast"
