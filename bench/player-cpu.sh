#!/usr/bin/env bash
# CPU use of the running player with its window visible, over real-time playback.
#
# usage: bench/player-cpu.sh BUILD_DIR [SECONDS]
#
# Starts the player under a private Xvfb display on the demo playlist, with its sound going
# to a WAV file paced at real time, so the decoding, the time display and the clock run as
# they do for a listener. After SECONDS (default 60) it reads the process's user and system
# time from /proc, closes the player with SIGTERM (which saves its state as the exit command
# does) and prints the CPU time as a share of one core. The player keeps its registry,
# config.dat and playlist.qpl in a temporary folder, so the user's own are not touched.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-60}
player=$build/bin/quorvane
song=$(ls "$build"/bin/demo/*.mp3 2>/dev/null | head -n 1)
if [ ! -x "$player" ] || [ -z "$song" ]; then
  echo "$0: no player or demo songs in $build/bin; build first" >&2
  exit 2
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "$0: needs xvfb-run (apt-get install xvfb)" >&2
  exit 2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A private copy of the program folder: config.dat and playlist.qpl land beside the program.
cp -r "$build/bin" "$tmp/bin"
export QUORVANE_REGISTRY=$tmp/registry.db
export QUORVANE_AUDIO="wav:$tmp/out.wav,speed=1"
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

ticks=$(getconf CLK_TCK)
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" "$2" &
  pid=$!
  sleep "$3"
  read -r -a stat < "/proc/$pid/stat"
  # Fields 14 and 15 (from 1) are user and system time in clock ticks.
  echo "$((stat[13] + stat[14]))" > "$4"
  kill -TERM "$pid"
  wait "$pid" || true
' _ "$tmp/bin/quorvane" "$tmp/bin/demo/$(basename "$song")" "$seconds" "$tmp/cpu"
used=$(cat "$tmp/cpu")
awk -v used="$used" -v ticks="$ticks" -v seconds="$seconds" 'BEGIN {
  cpu = used / ticks
  printf "player CPU over %d s of playback: %.2f s (%.2f %% of one core)\n", seconds, cpu, 100 * cpu / seconds
}'
