#!/usr/bin/env bash
# Makes a portable player folder: everything in one folder, as build/bin holds it, with the
# skin made for this screen unpacked by the setup at the end of the installation.
#
#   scripts/portable.sh FOLDER
#
# Builds in build-portable (configured with -DQUORVANE_PORTABLE=ON) only what the folder holds,
# then installs it into FOLDER. The setup measures the screen with screenprobe: run it on the
# desktop that the player will use (without a display it takes the smallest skin and says so).
# The player keeps its settings and playlist in the folder itself.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: scripts/portable.sh FOLDER" >&2
  exit 2
fi
folder=$(realpath -m "$1")
build=${BUILD_DIR:-build-portable}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DQUORVANE_PORTABLE=ON -DQUORVANE_BUILD_BENCH=OFF
cmake --build "$build" --target quorvane_portable
cmake --install "$build" --prefix "$folder" --strip
