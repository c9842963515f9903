#!/usr/bin/env bash
# Soak: drives the real player for a while with a random mix of what a user and the desktop
# do to it, and reports its memory and open file handles at the start and at the end.
#
# usage: bench/soak.sh BUILD_DIR [SECONDS] [SEED]
#
# SECONDS defaults to 3600. The player runs under a private Xvfb display on the demo songs,
# its sound going to a WAV file at four times real time, with a registry, files folder and
# single-instance folder of its own. Every one to three seconds one of these happens:
#   - a later start with "-cmdA" to "-cmdE" (play/pause, previous, next, volume down, up);
#   - a later start handing over a song (the playlist changes);
#   - a key: arrows, Enter, Escape, F6/F7 (volume), Space;
#   - a tap on a random point of the window (buttons, the jog wheel, the sliders: seeks);
#   - a drag across the window (jog-wheel turns and slider seeks);
#   - a new window size, portrait or landscape (the skin is loaded again for the new size);
#   - the other skin chosen: the skins folder's default skin is swapped and the window resized.
# A random tap may choose "Exit" from a menu; a player that closed cleanly that way is started
# again and the run counted. Memory (VmRSS, VmSize) and file handles are sampled every 10
# seconds into soak.csv in the output folder (default: a temporary folder, printed at the
# end), per run of the player. At the end the player is
# closed with SIGTERM; it must exit with 0 and leave a readable playlist and config.dat,
# and Running = 0 in its registry. The exit status is 0 when all of that holds.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS] [SEED]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-3600}
seed=${3:-$$}
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: needs $tool (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done
if [ ! -x "$build/bin/quorvane" ] || [ ! -d "$build/bin/demo" ]; then
  echo "$0: no player or demo songs in $build/bin; build first" >&2
  exit 2
fi

out=${SOAK_OUT:-$(mktemp -d)}
mkdir -p "$out"
cp -r "$build/bin" "$out/bin"
mkdir -m 700 "$out/runtime"
export QUORVANE_REGISTRY=$out/registry.db
export QUORVANE_AUDIO="wav:$out/out.wav,speed=4"
export XDG_RUNTIME_DIR=$out/runtime
export XDG_CONFIG_HOME=$out/config
export XDG_DATA_HOME=$out/data
export HOME=$out

xvfb-run -a -s "-screen 0 1280x1024x24" bash -s "$out" "$seconds" "$seed" <<'DRIVE'
set -uo pipefail
out=$1 seconds=$2 seed=$3
RANDOM=$seed
player=$out/bin/quorvane
songs=("$out"/bin/demo/*.mp3 "$out"/bin/demo/*.ogg "$out"/bin/demo/*.wav "$out"/bin/demo/*.flac)
keys=(Left Right Up Down Return Escape F6 F7 space)
sizes=("240 320" "480 640" "320 240" "640 480" "300 420")

run=0
launch() {
  run=$((run + 1))
  "$player" "${songs[0]}" >>"$out/player.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  echo "soak: the player showed no window" >&2
  kill -TERM "$pid" 2>/dev/null
  exit 1
}

# A random tap may choose "Exit" in a menu: a player that closed that way (exit status 0,
# Running = 0, its state saved) is started again; any other end is a failure.
relaunch_after_exit() {
  local status=0 running
  wait "$pid" || status=$?
  running=$("$out/bin/quorvane-reg" get 'System\State\Quorvane' Running 2>/dev/null || echo none)
  if [ "$status" != 0 ] || [ "$running" != 0 ] || [ ! -s "$out/bin/playlist.qpl" ]; then
    echo "soak: the player ended by itself (status $status, Running $running)" >&2
    exit 1
  fi
  echo "$((SECONDS - start))" >>"$out/exits"
  launch
  sleep 5
}

sample() {
  local status rss size fds
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
  # A player that closed since the last action (a random exit) leaves nothing to sample.
  status=$(cat "/proc/$pid/status" 2>/dev/null) || return 0
  rss=$(awk '/^VmRSS:/ {print $2}' <<<"$status")
  size=$(awk '/^VmSize:/ {print $2}' <<<"$status")
  echo "$1,$run,$rss,$size,$fds" >>"$out/soak.csv"
}
echo "seconds,run,rss_kib,vmsize_kib,fds" >"$out/soak.csv"

launch
sleep 5  # settled: the skin, the fonts and the first song are loaded
start=$SECONDS
sample 0
actions=0
next_sample=10
while [ $((SECONDS - start)) -lt "$seconds" ]; do
  kill -0 "$pid" 2>/dev/null || relaunch_after_exit
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')
  width=${geometry%x*} height=${geometry#*x}
  case $((RANDOM % 8)) in
    0) "$player" "-cmd$(printf "\\x$(printf %x $((65 + RANDOM % 5)))")" ;;
    1) "$player" "${songs[RANDOM % ${#songs[@]}]}" ;;
    2) xdotool windowfocus "$window" key "${keys[RANDOM % ${#keys[@]}]}" 2>/dev/null ;;
    3|4) xdotool mousemove --window "$window" $((RANDOM % width)) $((RANDOM % height)) \
           click 1 2>/dev/null ;;
    5) xdotool mousemove --window "$window" $((RANDOM % width)) $((RANDOM % height)) \
           mousedown 1 mousemove --window "$window" $((RANDOM % width)) $((RANDOM % height)) \
           mouseup 1 2>/dev/null ;;
    6) xdotool windowsize "$window" ${sizes[RANDOM % ${#sizes[@]}]} 2>/dev/null ;;
    7) # The other skin under the chosen name; a new size loads it.
       skins=$out/bin/skins
       mv "$skins/default-240-320.sk2" "$skins/swap.tmp"
       mv "$skins/midnight.sk2" "$skins/default-240-320.sk2"
       mv "$skins/swap.tmp" "$skins/midnight.sk2"
       xdotool windowsize "$window" ${sizes[RANDOM % ${#sizes[@]}]} 2>/dev/null ;;
  esac
  actions=$((actions + 1))
  if [ $((SECONDS - start)) -ge "$next_sample" ]; then
    sample $((SECONDS - start))
    next_sample=$((next_sample + 10))
  fi
  sleep "$((1 + RANDOM % 3))"
done
sample $((SECONDS - start))
echo "$actions" >"$out/actions"
kill -TERM "$pid"
wait "$pid"
echo $? >"$out/exit"
DRIVE

status=0
exit_code=$(cat "$out/exit" 2>/dev/null || echo none)
running=$("$out/bin/quorvane-reg" get 'System\State\Quorvane' Running 2>/dev/null || echo none)
magic=$(head -c 4 "$out/bin/playlist.qpl" 2>/dev/null || true)
[ "$exit_code" = 0 ] || { echo "soak: the player exited with $exit_code" >&2; status=1; }
[ "$running" = 0 ] || { echo "soak: Running is $running after the close" >&2; status=1; }
[ "$magic" = QPLX ] || { echo "soak: playlist.qpl was not saved" >&2; status=1; }
[ -s "$out/bin/config.dat" ] || { echo "soak: config.dat was not saved" >&2; status=1; }

awk -F, -v actions="$(cat "$out/actions" 2>/dev/null || echo 0)" \
    -v exits="$(cat "$out/exits" 2>/dev/null | wc -l)" '
  NR == 2 { rss0 = $3; fds0 = $5 }
  NR > 1 {
    seconds = $1; rss1 = $3; fds1 = $5; if ($3 > peak) peak = $3
    if (!($2 in first)) { first[$2] = $3; ffds[$2] = $5; from[$2] = $1 }
    last[$2] = $3; lfds[$2] = $5; to[$2] = $1
  }
  END {
    printf "soak: %d actions over %d s, %d close(s) by a random exit command\n", actions, seconds, exits
    printf "memory (RSS): start %d KiB, end %d KiB, peak %d KiB\n", rss0, rss1, peak
    printf "file handles: start %d, end %d\n", fds0, fds1
    for (r in first) {
      printf "run %d (%d s to %d s): RSS %d -> %d KiB, file handles %d -> %d\n", r, from[r],
             to[r], first[r], last[r], ffds[r], lfds[r]
    }
  }' "$out/soak.csv"
echo "samples: $out/soak.csv"
exit "$status"
