#!/usr/bin/env bash
# Configures and builds everything into build/ (two jobs: these machines have two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FOLDERS=
cmake --build build -j2
