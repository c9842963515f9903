#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the player on the demo playlist:
#
#   scripts/run.sh [PLAYER ARGUMENTS]
#
# Without arguments the player opens the first demo song. For a file given at start the
# player's default open action is "Set folder as playlist", so the whole demo folder plays:
# four songs (MP3, Ogg Vorbis, FLAC, WAV) whose names sort in track order, with Folder.jpg as
# their cover. Arguments, when given, are the player's command line instead
# (quorvane [-minimized] [-cmd X] [PATH]): the player reads one of these forms at a time, and
# a demo song added to "-minimized" or "-cmd X" would turn it into a file to open.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly PLAYER=build/bin/quorvane
readonly FIRST_DEMO_SONG="build/bin/demo/Quorvane Demo Band - Amber Morning.mp3"

# The player is a window: without a display it could only fail later, and less clearly.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the player opens a window, and neither DISPLAY nor WAYLAND_DISPLAY" \
    "is set. Start it in a desktop session, set DISPLAY or run under xvfb-run" \
    "(xvfb-run -a scripts/run.sh)." >&2
  exit 1
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

if [ ! -x "$PLAYER" ]; then
  echo "run.sh: the build made no $PLAYER" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- "$PWD/$FIRST_DEMO_SONG"
fi
exec "$PLAYER" "$@"
