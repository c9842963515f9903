#!/usr/bin/env bash
# Installs what is missing, builds everything and plays the demo song.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
exec build/bin/qvplay "$@" build/bin/demo/demo.wav
