# shellcheck shell=bash
# shellcheck disable=SC2034 # STEP is read by demo-music.sh
# The scores of the four demo songs, sourced by make-demo-song.sh after demo-music.sh. Each
# piece is a function that renders its voices into $WORK and mixes them into the WAV file $1.
# The grid step and the tail are part of the piece: together they fix its exact length.

# --- helpers that write repeated figures as words ----------------------------------------------

# Repeats the words after $1 $1 times.
repeat_words() {
  local times=$1 i
  shift
  for ((i = 0; i < times; i++)); do echo "$@"; done
}

# --- 1. Amber Morning: F major, 100 beats a minute, mallets and a tine piano --------------------

# A sixteenth at 100 beats a minute.
readonly AMBER_STEP=6615
readonly AMBER_TAIL=88200  # 2 s for the reverb to ring into

# The bass of one bar: root on the beat, again on the "and" of two, the fifth on four.
amber_bass_bar() { echo "$1:6 $1:6 $2:4"; }

amber_morning() {
  STEP=$AMBER_STEP
  # F | Am | Bb | C | Dm | Bb | Gm C7 | F
  voice mallet "$WORK/melody.wav" \
    C5:2 F5:2 A5:4 G5:2 F5:2 C5:4 \
    E5:2 A5:2 C6:4 A5:4 E5:4 \
    D5:2 F5:2 Bb5:4 A5:2 G5:2 F5:4 \
    E5:4 G5:4 C6:6 R:2 \
    F5:2 A5:2 D6:4 C6:2 A5:2 F5:4 \
    D5:2 F5:2 Bb5:2 A5:2 G5:4 F5:4 \
    G5:2 Bb5:2 A5:2 G5:2 E5:2 G5:2 Bb5:4 \
    A5:4 C6:4 F5:8

  voice epiano "$WORK/chords.wav" \
    A3+C4+F4:6 A3+C4+F4:6 A3+C4+F4:4 \
    A3+C4+E4:6 A3+C4+E4:6 A3+C4+E4:4 \
    Bb3+D4+F4:6 Bb3+D4+F4:6 Bb3+D4+F4:4 \
    G3+C4+E4:6 G3+C4+E4:6 G3+C4+E4:4 \
    A3+D4+F4:6 A3+D4+F4:6 A3+D4+F4:4 \
    Bb3+D4+F4:6 Bb3+D4+F4:6 Bb3+D4+F4:4 \
    G3+Bb3+D4:8 G3+Bb3+E4:8 \
    A3+C4+F4:16

  # shellcheck disable=SC2046 # the figures are meant to split into words
  voice subbass "$WORK/bass.wav" \
    $(amber_bass_bar F2 C3) $(amber_bass_bar A1 E2) $(amber_bass_bar Bb1 F2) \
    $(amber_bass_bar C2 G2) $(amber_bass_bar D2 A2) $(amber_bass_bar Bb1 F2) \
    G1:8 C2:8 F2:16

  # A shaker on the eighths, a soft kick on one and three; the last bar rings out.
  # shellcheck disable=SC2046
  drums "$WORK/drums.wav" \
    $(repeat_words 7 K+H:2 H:2 H:2 H:2 K+H:2 H:2 H:2 H:2) K+H:2 H:2 H:2 H:2 K+O:8

  mix_piece "$1" "$AMBER_TAIL" 1.5 40 \
    "$WORK/melody.wav 0.34 0.75 1.0" \
    "$WORK/chords.wav 0.24 1.0 0.7" \
    "$WORK/bass.wav 0.26 1.0 1.0" \
    "$WORK/drums.wav 0.16 0.9 1.0"
}

# --- 2. Brass Lanterns: A minor, 140 beats a minute, a chip lead over drums -------------------

readonly BRASS_STEP=4725  # a sixteenth at 140 beats a minute
readonly BRASS_TAIL=66150  # 1.5 s

# Driving eighths on the root with an octave jump.
brass_bass_bar() { echo "$1:2 $1:2 $2:2 $1:2 $1:2 $1:2 $2:2 $1:2"; }

brass_lanterns() {
  STEP=$BRASS_STEP
  # Am F C G | Am F C G | Dm Am E7 Am
  voice chip "$WORK/melody.wav" \
    A4:2 C5:2 E5:2 A5:4 G5:2 E5:2 C5:2 \
    A5:2 F5:2 C5:2 F5:4 E5:2 D5:2 C5:2 \
    E5:2 G5:2 C6:2 B5:2 G5:2 E5:2 D5:2 C5:2 \
    D5:4 B4:2 D5:2 G5:6 R:2 \
    A5:2 E5:2 A5:2 B5:2 C6:4 B5:2 A5:2 \
    C6:2 A5:2 F5:2 A5:2 C6:4 D6:2 C6:2 \
    G5:2 E5:2 C5:2 E5:2 G5:4 A5:2 G5:2 \
    B5:4 G5:2 D5:2 B4:4 D5:4 \
    F5:4 E5:2 D5:2 A5:6 F5:2 \
    E5:4 C5:2 A4:2 E5:6 C5:2 \
    E5:2 G#5:2 B5:4 A5:2 G#5:2 E5:2 D5:2 \
    C5:2 E5:2 A5:8 R:4

  # A second pulse an octave down holds the harmony in whole bars.
  # shellcheck disable=SC2046
  voice chip "$WORK/harmony.wav" \
    $(repeat_words 2 A3+C4+E4:16 A3+C4+F4:16 G3+C4+E4:16 G3+B3+D4:16) \
    A3+D4+F4:16 A3+C4+E4:16 G#3+B3+D4:16 A3+C4+E4:12 R:4

  # shellcheck disable=SC2046
  voice sawbass "$WORK/bass.wav" \
    $(repeat_words 2 "$(brass_bass_bar A1 A2) $(brass_bass_bar F1 F2)" \
      "$(brass_bass_bar C2 C3) $(brass_bass_bar G1 G2)") \
    $(brass_bass_bar D2 D3) $(brass_bass_bar A1 A2) $(brass_bass_bar E1 E2) A1:8 R:8

  local groove="K:2 H:2 S+H:2 H:2 K:2 K:2 S+H:2 H:2"
  local fill="K:2 H:2 S:2 H:2 K:2 S:1 S:1 S:2 S:2"
  # shellcheck disable=SC2046,SC2086
  drums "$WORK/drums.wav" \
    $(repeat_words 2 "$(repeat_words 3 $groove) $fill") \
    $(repeat_words 3 $groove) K+O:8 R:8

  mix_piece "$1" "$BRASS_TAIL" 1.2 25 \
    "$WORK/melody.wav 0.26 0.8 1.0" \
    "$WORK/harmony.wav 0.12 1.0 0.6" \
    "$WORK/bass.wav 0.27 1.0 1.0" \
    "$WORK/drums.wav 0.35 1.0 0.9"
}

# --- 3. Cloud Harbour: E-flat major in three, 75 beats a minute, flute over strings and harp ----

readonly CLOUD_STEP=8820  # a sixteenth at 75 beats a minute
readonly CLOUD_TAIL=110250  # 2.5 s

# One bar of rising and falling eighths: root, fifth, octave, tenth, octave, fifth.
cloud_harp_bar() { echo "$1:2 $2:2 $3:2 $4:2 $3:2 $2:2"; }

cloud_harbour() {
  STEP=$CLOUD_STEP
  # Eb | Cm | Ab | Bb | Eb/G | Ab | Fm Bb | Eb
  voice flute "$WORK/melody.wav" \
    G5:6 F5:2 Eb5:4 \
    G5:4 C6:6 Bb5:2 \
    Ab5:4 G5:2 F5:2 Eb5:4 \
    F5:6 D5:2 Bb4:4 \
    Bb5:6 Ab5:2 G5:4 \
    C6:4 Bb5:2 Ab5:2 Eb5:4 \
    F5:4 Ab5:2 G5:2 F5:2 D5:2 \
    Eb5:12

  # shellcheck disable=SC2046
  voice harp "$WORK/harp.wav" \
    $(cloud_harp_bar Eb3 Bb3 Eb4 G4) $(cloud_harp_bar C3 G3 C4 Eb4) \
    $(cloud_harp_bar Ab2 Eb3 Ab3 C4) $(cloud_harp_bar Bb2 F3 Bb3 D4) \
    $(cloud_harp_bar G2 Eb3 G3 Bb3) $(cloud_harp_bar Ab2 Eb3 Ab3 C4) \
    F2:2 C3:2 Ab3:2 Bb2:2 F3:2 D4:2 \
    Eb3:2 Bb3:2 Eb4:2 G4:6

  voice strings "$WORK/strings.wav" \
    Eb3+G3+Bb3:12 C3+Eb3+G3:12 C3+Eb3+Ab3:12 D3+F3+Bb3:12 \
    G3+Bb3+Eb4:12 Ab3+C4+Eb4:12 F3+Ab3+C4:6 F3+Bb3+D4:6 Eb3+G3+Bb3:12

  voice subbass "$WORK/bass.wav" \
    Eb2:12 C2:12 Ab1:12 Bb1:12 G1:12 Ab1:12 F1:6 Bb1:6 Eb2:12

  mix_piece "$1" "$CLOUD_TAIL" 2 60 \
    "$WORK/melody.wav 0.30 0.85 1.0" \
    "$WORK/harp.wav 0.30 1.0 0.75" \
    "$WORK/strings.wav 0.22 0.9 0.9" \
    "$WORK/bass.wav 0.18 1.0 1.0"
}

# --- 4. Daylight Steps: D major, 120 beats a minute, plucked strings over a soft pad -----------

readonly DAYLIGHT_STEP=11025  # an eighth at 120 beats a minute
readonly DAYLIGHT_TAIL=79380  # 1.8 s

daylight_steps() {
  STEP=$DAYLIGHT_STEP
  # D | Bm | G | A | D | F#m | G A | D
  voice pluck "$WORK/melody.wav" \
    A4:2 F#4:1 A4:1 D5:3 C#5:1 \
    B4:2 F#4:2 D5:1 C#5:1 B4:2 \
    G4:1 B4:1 D5:2 E5:1 D5:1 B4:2 \
    C#5:3 B4:1 A4:4 \
    F#5:2 E5:1 D5:1 A4:2 D5:2 \
    C#5:2 A4:1 C#5:1 E5:4 \
    D5:1 B4:1 G4:2 E5:1 C#5:1 A4:2 \
    D5:6 R:2

  voice bass "$WORK/bass.wav" \
    D2:3 A2:1 D3:2 A2:2 \
    B1:3 F#2:1 B2:2 F#2:2 \
    G1:3 D2:1 G2:2 D2:2 \
    A1:3 E2:1 A2:2 E2:2 \
    D2:3 A2:1 D3:2 A2:2 \
    F#1:3 C#2:1 F#2:2 C#2:2 \
    G1:2 D2:2 A1:2 E2:2 \
    D2:8

  voice pad "$WORK/pad.wav" \
    D4+F#4+A4:8 B3+D4+F#4:8 G3+B3+D4:8 A3+C#4+E4:8 \
    D4+F#4+A4:8 F#3+A3+C#4:8 G3+B3+D4:4 A3+C#4+E4:4 D4+F#4+A4:8

  mix_piece "$1" "$DAYLIGHT_TAIL" 1.5 35 \
    "$WORK/melody.wav 0.50 0.8 1.0" \
    "$WORK/bass.wav 0.30 1.0 1.0" \
    "$WORK/pad.wav 0.20 1.0 0.8"
}
