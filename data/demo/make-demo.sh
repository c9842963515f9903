#!/usr/bin/env bash
# Renders the demo tune that ships next to the player: about 18 s of a little piece in
# D major (melody, bass and a soft pad) at 44.1 kHz, stereo, 16-bit PCM.
#
#   make-demo.sh OUTPUT.wav
#
# Only sox is used. Every run gives the same bytes (-R fixes the seeds, -D turns dither off),
# and the output appears complete or not at all.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTPUT.wav" >&2
  exit 2
fi
if ! command -v sox >/dev/null 2>&1; then
  echo "make-demo.sh: sox is required to render the demo music (apt-get install sox)" >&2
  exit 1
fi

output=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-demo.XXXXXX")
partial=""
cleanup() {
  rm -rf "$work"
  if [ -n "$partial" ]; then rm -f "$partial"; fi
}
trap cleanup EXIT

readonly RATE=44100
readonly EIGHTH=11025  # samples in an eighth note at 120 beats a minute
sox_quiet=(sox -R -D -V1)

# Note names to semitones from A4 (440 Hz), the form sox's synth takes after a '%'.
semitones() {
  local name=${1%[0-9]} octave=${1: -1} step
  case $name in
    C) step=-9 ;; C#) step=-8 ;; D) step=-7 ;; D#) step=-6 ;; E) step=-5 ;; F) step=-4 ;;
    F#) step=-3 ;; G) step=-2 ;; G#) step=-1 ;; A) step=0 ;; A#) step=1 ;; B) step=2 ;;
    *) echo "make-demo.sh: bad note $1" >&2; exit 1 ;;
  esac
  echo $((step + 12 * (octave - 4)))
}

# A length in eighth notes as a sox sample count, exact so voices stay in step.
samples() { echo "$(($1 * EIGHTH))s"; }

# Renders one voice from "NOTE:EIGHTHS" words (R is a rest) into a mono file, note after note.
# $1 voice, $2 output, rest: the notes.
render_voice() {
  local voice=$1 out=$2 parts=() index=0 word note eighths length part pitch
  shift 2
  for word in "$@"; do
    note=${word%%:*}
    eighths=${word##*:}
    length=$(samples "$eighths")
    part="$work/${voice}-${index}.wav"
    index=$((index + 1))
    if [ "$note" = R ]; then
      "${sox_quiet[@]}" -n -r $RATE -c 1 -b 16 "$part" trim 0 "$length"
    else
      pitch=$(semitones "$note")
      case $voice in
        melody)  # a plucked string, short fades so joins do not click
          "${sox_quiet[@]}" -n -r $RATE -c 1 -b 16 "$part" \
            synth "$length" pluck "%$pitch" fade q 0.005 "$length" 0.06 ;;
        bass)  # a round triangle with a soft attack, darkened
          "${sox_quiet[@]}" -n -r $RATE -c 1 -b 16 "$part" \
            synth "$length" triangle "%$pitch" lowpass 500 fade q 0.01 "$length" 0.12 ;;
      esac
    fi
    parts+=("$part")
  done
  "${sox_quiet[@]}" "${parts[@]}" "$out"
}

# Renders the pad from "NOTE+NOTE+NOTE:EIGHTHS" chords: each chord swells in and out.
render_pad() {
  local out=$1 parts=() index=0 word chord eighths length part tones note
  shift
  for word in "$@"; do
    chord=${word%%:*}
    eighths=${word##*:}
    length=$(samples "$eighths")
    part="$work/pad-${index}.wav"
    tones=()
    index=$((index + 1))
    for note in ${chord//+/ }; do
      tones+=(sine "%$(semitones "$note")")
    done
    # One channel per chord tone, then summed to mono.
    "${sox_quiet[@]}" -n -r $RATE -c ${#tones[@]} -b 16 "$work/chord.wav" \
      synth "$length" "${tones[@]}"
    "${sox_quiet[@]}" "$work/chord.wav" -c 1 "$part" remix - \
      tremolo 4 12 fade h 0.35 "$length" 0.6
    parts+=("$part")
  done
  "${sox_quiet[@]}" "${parts[@]}" "$out"
}

# D | Bm | G | A | D | F#m | G A | D
render_voice melody "$work/melody.wav" \
  A4:2 F#4:1 A4:1 D5:3 C#5:1 \
  B4:2 F#4:2 D5:1 C#5:1 B4:2 \
  G4:1 B4:1 D5:2 E5:1 D5:1 B4:2 \
  C#5:3 B4:1 A4:4 \
  F#5:2 E5:1 D5:1 A4:2 D5:2 \
  C#5:2 A4:1 C#5:1 E5:4 \
  D5:1 B4:1 G4:2 E5:1 C#5:1 A4:2 \
  D5:6 R:2

render_voice bass "$work/bass.wav" \
  D2:3 A2:1 D3:2 A2:2 \
  B1:3 F#2:1 B2:2 F#2:2 \
  G1:3 D2:1 G2:2 D2:2 \
  A1:3 E2:1 A2:2 E2:2 \
  D2:3 A2:1 D3:2 A2:2 \
  F#1:3 C#2:1 F#2:2 C#2:2 \
  G1:2 D2:2 A1:2 E2:2 \
  D2:8

render_pad "$work/pad.wav" \
  D4+F#4+A4:8 B3+D4+F#4:8 G3+B3+D4:8 A3+C#4+E4:8 \
  D4+F#4+A4:8 F#3+A3+C#4:8 G3+B3+D4:4 A3+C#4+E4:4 D4+F#4+A4:8

# Place the voices in the stereo field: melody a little right, pad a little left.
"${sox_quiet[@]}" "$work/melody.wav" -c 2 "$work/melody2.wav" remix 1v0.8 1v1.0
"${sox_quiet[@]}" "$work/bass.wav" -c 2 "$work/bass2.wav" remix 1 1
"${sox_quiet[@]}" "$work/pad.wav" -c 2 "$work/pad2.wav" remix 1v1.0 1v0.8

mkdir -p "$(dirname "$output")"
partial=$(mktemp "$(dirname "$output")/.demo.XXXXXX")
# Mix, give the reverb a tail to ring into, fade out and leave headroom below full scale.
"${sox_quiet[@]}" -m -v 0.7 "$work/melody2.wav" -v 0.4 "$work/bass2.wav" \
  -v 0.22 "$work/pad2.wav" -t wav -r $RATE -c 2 -b 16 -e signed-integer "$partial" \
  gain -6 pad 0 1.8 reverb 35 50 70 100 12 fade q 0 -0 1.5 norm -3
chmod 644 "$partial"
mv -f "$partial" "$output"
partial=""
