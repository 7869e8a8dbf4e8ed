#!/usr/bin/env bash
# The main job, as a demonstration that touches nothing of the user's: set up and build,
# generate a sample extract, serve it on 127.0.0.1 with our small server, and run one complete
# update into build/demo/broadcast with a registry file of its own (build/demo/registry.reg).
# With a display the update dialog opens, set up for the demo (press Start); without one the
# update runs headless. Then the installed files are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The first build takes minutes: its progress, one line per built target (all of it in
# build.log, whose end is shown if it fails).
echo "== Building (two jobs; the first build takes several minutes)"
set +e
./scripts/build.sh 2>&1 | tee build.log |
    { grep --line-buffered -E '^\[ *[0-9]+%\] Built target' | sed -u 's/^/   /'; true; }
built=${PIPESTATUS[0]}
set -e
if [ "$built" -ne 0 ]; then
    tail -40 build.log
    exit 1
fi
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
cat <<DONE
== Done. Everything this run made is under $demo:
   www/          the sample extract's archive, signed with the key of keys/publisher.pub
   broadcast/    the database folder the update installed it into (tables and indexes)
   registry.reg  the settings this demo used (your own are untouched)
   The run's log: $demo/velmora.log (headless) or ~/.local/state/orvant/velmora.log (dialog).
   Check the folder:  build/app/velmora --headless --verify $demo/broadcast
   Find a station:    build/data/zelbtool --folder $demo/broadcast callsign fm A
DONE
