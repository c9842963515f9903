#!/usr/bin/env bash
# Decoding speed of qvplay against the reference decoders on the same files: mpg123 -t for
# MPEG audio, oggdec for Ogg Vorbis, flac -d for FLAC, ffmpeg -f null for the formats of the
# libav plug-in; qvplay with the equalizer off and on.
#
# usage: bench/formats-bench.sh BUILD_DIR [SECONDS]
#
# Makes a song of SECONDS (default 300) of 44100 Hz stereo in each format (MP3 CBR and VBR,
# MP2, Ogg Vorbis, FLAC, and through the libav plug-in AAC and ALAC in MPEG-4, Opus, WavPack
# and WMA) in a temporary folder, and a one-second song of each made the same
# way. Every tool decodes each file to nothing (qvplay: null sink, unpaced) three times, and
# the median wall time and the median CPU time (user plus system, every thread) are taken.
#
# Every tool is measured the same way: its time on the one-second song (starting the
# program, loading its libraries, opening the file, stopping) is taken from its time on the
# long song, so the figure is the decoding throughput alone, in seconds of audio per second
# ("x_rt"). The last column compares each qvplay row with the reference tool of its format
# by CPU time; 1.00 is as fast. The raw times, start-up included, are printed beside them.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
qvplay=$1/bin/qvplay
seconds=${2:-300}
short_seconds=1
runs=3
if [ ! -x "$qvplay" ]; then
  echo "$0: no qvplay in $1/bin; build first" >&2
  exit 2
fi
if [ "$(echo "$seconds <= $short_seconds" | bc -l)" -eq 1 ]; then
  echo "$0: SECONDS must be longer than $short_seconds" >&2
  exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# make_songs NAME SECONDS: the source and each format under NAME-*. The source: two sweeps
# with pink noise, so the lossy encoders work across the band.
make_songs() {
  local name=$1 length=$2
  sox -R -D -V1 -n -r 44100 -c 2 -b 16 -e signed-integer "$tmp/$name-source.wav" \
    synth "$length" sine 200-2000 sine 300-3000 synth pinknoise mix gain -8
  lame --quiet --noreplaygain --cbr -b 128 "$tmp/$name-source.wav" "$tmp/$name-cbr128.mp3"
  lame --quiet --noreplaygain -V 2 "$tmp/$name-source.wav" "$tmp/$name-vbr.mp3"
  ffmpeg -hide_banner -loglevel error -y -nostdin -i "$tmp/$name-source.wav" -c:a mp2 \
    -b:a 192k -f mp2 "$tmp/$name-layer2.mp2"
  oggenc -Q -s 1 -q 5 -o "$tmp/$name-vorbis.ogg" "$tmp/$name-source.wav"
  flac -s -f -5 -o "$tmp/$name-lossless.flac" "$tmp/$name-source.wav"
  local spec
  for spec in aac.m4a:"-c:a aac -b:a 192k" alac.m4a:"-c:a alac" opus.opus:"-c:a libopus -b:a 128k" \
    wavpack.wv:"-c:a wavpack" wma.wma:"-c:a wmav2 -b:a 192k"; do
    # shellcheck disable=SC2086 # the options are several words
    ffmpeg -hide_banner -loglevel error -y -nostdin -i "$tmp/$name-source.wav" ${spec#*:} \
      "$tmp/$name-${spec%%:*}"
  done
  rm "$tmp/$name-source.wav"
}
make_songs long "$seconds"
make_songs short "$short_seconds"
# Every file is read once before any run, so no tool reads from the disk and another from
# the cache.
cat "$tmp"/*-* >/dev/null

# median_times COMMAND...: "WALL CPU" in seconds, the medians of the runs; a failing run
# aborts. The times are the child's own (wait4), to the microsecond.
median_times() {
  python3 - "$runs" "$@" <<'EOF'
import os, statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
walls, cpus = [], []
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    walls.append(time.perf_counter() - start)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(command))
    cpus.append(usage.ru_utime + usage.ru_stime)
print(f"{statistics.median(walls):.4f} {statistics.median(cpus):.4f}")
EOF
}

# rate SECONDS_OF_TIME: audio seconds per second of the long song beyond the short one, or
# "-" when the difference is not positive.
rate() {
  local audio
  audio=$(echo "$seconds - $short_seconds" | bc -l)
  if [ "$(echo "$1 > 0" | bc -l)" -eq 1 ]; then
    printf '%.0f' "$(echo "$audio / $1" | bc -l)"
  else
    printf -- '-'
  fi
}

# measure FILE TOOL ARGS...: sets net_wall and net_cpu (long minus short) and prints the
# row; ARGS come before the file's path.
reference_cpu=""
measure() {
  local file=$1 tool=$2 long_wall long_cpu short_wall short_cpu against="-"
  shift 2
  read -r long_wall long_cpu <<<"$(median_times "$@" "$tmp/long-$file")"
  read -r short_wall short_cpu <<<"$(median_times "$@" "$tmp/short-$file")"
  net_wall=$(echo "$long_wall - $short_wall" | bc -l)
  net_cpu=$(echo "$long_cpu - $short_cpu" | bc -l)
  if [ -n "$reference_cpu" ] && [ "$(echo "$net_cpu > 0" | bc -l)" -eq 1 ]; then
    against=$(printf '%.2f' "$(echo "$reference_cpu / $net_cpu" | bc -l)")
  fi
  printf '%-14s %-9s %7.3f %7.3f %7.3f %7.3f %9s %9s %8s\n' "$file" "$tool" "$long_wall" \
    "$long_cpu" "$short_wall" "$short_cpu" "$(rate "$net_wall")" "$(rate "$net_cpu")" "$against"
}

qv=("$qvplay" --out null --speed 0)
# The equalizer on, every band moved (for MP3 the subbands, for the others the preamp).
moved=1,25,10,50,20,40,0,63,45,15,55,25

# format FILE REFERENCE_TOOL REFERENCE_COMMAND...: the reference first, then qvplay against it.
format() {
  local file=$1 tool=$2
  shift 2
  reference_cpu=""
  measure "$file" "$tool" "$@"
  reference_cpu=$net_cpu
  measure "$file" qvplay "${qv[@]}"
  measure "$file" qvplay+eq "${qv[@]}" --eq "$moved"
}

echo "Medians of $runs runs; net = the ${seconds} s song less the ${short_seconds} s song."
printf '%-14s %-9s %7s %7s %7s %7s %9s %9s %8s\n' file tool wall_s cpu_s wall1_s cpu1_s \
  x_rt_wall x_rt_cpu vs_ref
for file in cbr128.mp3 vbr.mp3 layer2.mp2; do
  format "$file" mpg123 mpg123 -q -t
done
format vorbis.ogg oggdec oggdec -Q -o /dev/null
format lossless.flac flac flac -d -s -f -o /dev/null
# ffmpeg decoding to nothing; the file comes last, as for every tool.
ffmpeg_null=(sh -c 'exec ffmpeg -hide_banner -loglevel error -nostdin -i "$1" -f null -' ffmpeg)
for file in aac.m4a alac.m4a opus.opus wavpack.wv wma.wma; do
  format "$file" ffmpeg "${ffmpeg_null[@]}"
done
