#!/usr/bin/env bash
# Decoding speed of qvplay against the reference decoders on the same files: mpg123 -t for
# MPEG audio, oggdec for Ogg Vorbis, flac -d for FLAC; qvplay with the equalizer off and on.
#
# usage: bench/formats-bench.sh BUILD_DIR [SECONDS]
#
# Makes a song of SECONDS (default 60) of 44100 Hz stereo in each format (MP3 CBR and VBR,
# MP2, Ogg Vorbis, FLAC) in a temporary folder, then decodes each file to nothing with qvplay
# (null sink, unpaced) and with the reference decoders, three times each, and prints the best
# run as "times real time", by wall time and by CPU time. Start-up costs are part of every
# tool's figure; the blip row shows qvplay's alone.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
qvplay=$1/bin/qvplay
seconds=${2:-60}
runs=3
timer=/usr/bin/time
if [ ! -x "$timer" ]; then
  echo "$0: needs GNU time at $timer" >&2
  exit 2
fi
if [ ! -x "$qvplay" ]; then
  echo "$0: no qvplay in $1/bin; build first" >&2
  exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The source: two sweeps with pink noise, so the lossy encoders work across the band.
sox -R -D -V1 -n -r 44100 -c 2 -b 16 -e signed-integer "$tmp/source.wav" \
  synth "$seconds" sine 200-2000 sine 300-3000 synth pinknoise mix gain -8
lame --quiet --noreplaygain --cbr -b 128 "$tmp/source.wav" "$tmp/cbr128.mp3"
lame --quiet --noreplaygain -V 2 "$tmp/source.wav" "$tmp/vbr.mp3"
ffmpeg -hide_banner -loglevel error -y -nostdin -i "$tmp/source.wav" -c:a mp2 -b:a 192k \
  -f mp2 "$tmp/layer2.mp2"
oggenc -Q -s 1 -q 5 -o "$tmp/vorbis.ogg" "$tmp/source.wav"
flac -s -f -5 -o "$tmp/lossless.flac" "$tmp/source.wav"
# A tenth of a second, to show what qvplay spends on starting and stopping alone.
sox -R -D -V1 -n -r 44100 -c 2 -b 16 -e signed-integer "$tmp/blip.wav" synth 0.1 sine 440

# best_times COMMAND...: "WALL CPU", the shortest wall time and the shortest CPU time (user
# plus system) of the runs, in seconds; a failing run aborts. CPU time suffers less than wall
# time when other work shares the machine.
best_times() {
  local best_wall="" best_cpu="" wall cpu user system
  for _ in $(seq "$runs"); do
    "$timer" -f '%e %U %S' -o "$tmp/time.txt" "$@" >/dev/null 2>&1 || {
      echo "$0: failed: $*" >&2
      exit 1
    }
    read -r wall user system <"$tmp/time.txt"
    cpu=$(echo "$user + $system" | bc -l)
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc -l)" -eq 1 ]; then
      best_wall=$wall
    fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" -eq 1 ]; then
      best_cpu=$cpu
    fi
  done
  echo "$best_wall $best_cpu"
}

# ratio SECONDS: audio seconds per second, or "-" below the timer's resolution.
ratio() {
  if [ "$(echo "$1 > 0" | bc -l)" -eq 1 ]; then
    printf '%.1f' "$(echo "$seconds / $1" | bc -l)"
  else
    printf -- '-'
  fi
}

# row FILE TOOL COMMAND...: one line of the table.
row() {
  local file=$1 tool=$2 wall cpu
  shift 2
  read -r wall cpu <<<"$(best_times "$@")"
  printf '%-14s %-9s %7.2f %7.2f %12s %12s\n' "$file" "$tool" "$wall" "$cpu" "$(ratio "$wall")" \
    "$(ratio "$cpu")"
}

qv=("$qvplay" --out null --speed 0)
# The equalizer on, every band moved (for MP3 the subbands, for the others the preamp).
moved=1,25,10,50,20,40,0,63,45,15,55,25

printf '%-14s %-9s %7s %7s %12s %12s\n' file tool wall_s cpu_s x_rt_wall x_rt_cpu
# A tenth of a second of audio: what starting and stopping cost alone.
read -r wall cpu <<<"$(best_times "${qv[@]}" "$tmp/blip.wav")"
printf '%-14s %-9s %7.2f %7.2f %12s %12s\n' blip.wav qvplay "$wall" "$cpu" start-up start-up
for file in cbr128.mp3 vbr.mp3 layer2.mp2; do
  row "$file" qvplay "${qv[@]}" "$tmp/$file"
  row "$file" qvplay+eq "${qv[@]}" --eq "$moved" "$tmp/$file"
  row "$file" mpg123 mpg123 -q -t "$tmp/$file"
done
row vorbis.ogg qvplay "${qv[@]}" "$tmp/vorbis.ogg"
row vorbis.ogg qvplay+eq "${qv[@]}" --eq "$moved" "$tmp/vorbis.ogg"
row vorbis.ogg oggdec oggdec -Q -o /dev/null "$tmp/vorbis.ogg"
row lossless.flac qvplay "${qv[@]}" "$tmp/lossless.flac"
row lossless.flac qvplay+eq "${qv[@]}" --eq "$moved" "$tmp/lossless.flac"
row lossless.flac flac flac -d -s -f -o /dev/null "$tmp/lossless.flac"
