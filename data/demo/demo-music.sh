# shellcheck shell=bash
# The little synthesizer behind the demo songs, sourced by make-demo-song.sh: notes, the
# instruments, voices written as note words, drum patterns and the final mix. Only sox is used,
# and every call gives the same bytes (-R fixes the seeds of noise and plucks, -D turns dither
# off).
#
# A piece sets STEP (samples in one step of its grid, exact so that voices stay in step) and
# WORK (a scratch folder), then renders its voices:
#
#   voice INSTRUMENT OUT WORD...   WORD is NOTE:STEPS, NOTE+NOTE+...:STEPS (a chord) or R:STEPS
#   drums OUT WORD...              WORD is HIT:STEPS or HIT+HIT+...:STEPS; hits K kick, S snare,
#                                  H closed hat, O open hat, R rest
#   mix_piece OUT TAIL_SAMPLES FADE_SECONDS REVERB "FILE VOLUME LEFT RIGHT"...
#
# Notes are scientific names (C4 is middle C, A4 440 Hz) with # or b: F#3, Bb2.

readonly RATE=44100
STEP=0   # samples in one step of the current piece's grid; each piece sets it
WORK=""  # the scratch folder; make-demo-song.sh sets it
readonly sox_quiet=(sox -R -D -V1)
# Voices are kept as float so that nothing clips or loses bits before the final mix.
readonly float_wav=(-r "$RATE" -c 1 -e floating-point -b 32)
# Generated sound: sox's null input at the demo's rate, so that synth lengths count its samples.
readonly silence_in=(-r "$RATE" -c 1 -n)

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Semitones from A4, the form sox's synth takes after a '%'.
semitones() {
  local name=${1%[0-9]} octave=${1: -1} step
  case $name in
    C) step=-9 ;; C# | Db) step=-8 ;; D) step=-7 ;; D# | Eb) step=-6 ;; E) step=-5 ;;
    F) step=-4 ;; F# | Gb) step=-3 ;; G) step=-2 ;; G# | Ab) step=-1 ;; A) step=0 ;;
    A# | Bb) step=1 ;; B) step=2 ;;
    *) fail "bad note '$1'" ;;
  esac
  [[ $octave =~ ^[0-8]$ ]] || fail "bad octave in note '$1'"
  echo $((step + 12 * (octave - 4)))
}

# The sample count of a word's STEPS; a length that is not a positive number is refused.
word_samples() {
  local steps=${1##*:}
  [[ $1 == *:* && $steps =~ ^[1-9][0-9]*$ ]] || fail "bad length in '$1' (want NAME:STEPS)"
  echo $((steps * STEP))
}

# The smaller of two numbers.
smaller() { echo $(($1 < $2 ? $1 : $2)); }

# One note: $1 instrument, $2 pitch in semitones from A4, $3 length in samples, $4 output.
# Attacks and releases are short fades, so that notes joined end to end do not click.
render_tone() {
  local instrument=$1 pitch=$2 n=$3 out=$4 len="${3}s" attack release
  local synth=("${sox_quiet[@]}" "${silence_in[@]}" "${float_wav[@]}" "$out" synth "$len")
  case $instrument in
    pluck)  # a bright plucked string
      "${synth[@]}" pluck "%$pitch" fade q 0.005 "$len" 0.06 ;;
    harp)  # a softer pluck that rings, darkened
      "${synth[@]}" pluck "%$pitch" 0 0 70 lowpass 2200 fade q 0.004 "$len" 0.08 ;;
    mallet)  # a wooden bar: a soft triangle struck and dying away over the note
      attack=$(smaller 220 $((n / 8)))
      "${synth[@]}" triangle "%$pitch" lowpass 3000 fade l "${attack}s" "$len" "$((n - attack))s" ;;
    epiano)  # a tine piano: sine and octave with a slow shimmer, decaying
      attack=$(smaller 300 $((n / 8)))
      "${synth[@]}" sine "%$pitch" synth "$len" sine mix "%$((pitch + 12))" tremolo 5 12 \
        fade q "${attack}s" "$len" "$((n - attack))s" ;;
    chip)  # a narrow pulse, the sound of old game consoles, with the edge taken off
      "${synth[@]}" square "%$pitch" 0 0 25 lowpass 2600 fade q 0.004 "$len" 0.04 ;;
    flute)  # a breathy sine with a gentle swell and a little tremolo
      attack=$(smaller 3300 $((n / 4)))
      release=$(smaller 5500 $((n / 4)))
      "${synth[@]}" sine "%$pitch" synth "$len" triangle mix "%$pitch" lowpass 1800 tremolo 5 10 \
        fade h "${attack}s" "$len" "${release}s" ;;
    strings)  # a bowed section: sawtooth, darkened and widened by a chorus, swelling in and out
      attack=$(smaller 15000 $((n / 3)))
      release=$(smaller 20000 $((n / 3)))
      "${synth[@]}" sawtooth "%$pitch" lowpass 1300 chorus 0.6 0.8 50 0.4 0.25 2 -t \
        fade h "${attack}s" "$len" "${release}s" ;;
    pad)  # a soft sine swelling in and out with a slow tremolo
      attack=$(smaller 15435 $((n / 3)))
      release=$(smaller 26460 $((n / 3)))
      "${synth[@]}" sine "%$pitch" tremolo 4 12 fade h "${attack}s" "$len" "${release}s" ;;
    bass)  # a round triangle with a soft attack, darkened
      "${synth[@]}" triangle "%$pitch" lowpass 500 fade q 0.01 "$len" 0.12 ;;
    subbass)  # a sine with its octave, so that small speakers still carry it
      "${synth[@]}" sine "%$pitch" synth "$len" sine mix "%$((pitch + 12))" lowpass 600 \
        fade q 0.01 "$len" 0.08 ;;
    sawbass)  # a buzzing sawtooth bass, filtered
      "${synth[@]}" sawtooth "%$pitch" lowpass 700 fade q 0.004 "$len" 0.04 ;;
    *) fail "unknown instrument '$instrument'" ;;
  esac
}

# Silence of $1 samples into $2.
render_rest() {
  "${sox_quiet[@]}" "${silence_in[@]}" "${float_wav[@]}" "$2" trim 0 "$1s"
}

# One drum hit, $1 K, S, H or O, at most $2 samples long, padded with silence to $2 samples.
render_hit() {
  local hit=$1 n=$2 out=$3 length
  case $hit in
    K)  # a sine falling in pitch
      length=$(smaller 9700 "$n")
      "${sox_quiet[@]}" "${silence_in[@]}" "${float_wav[@]}" "$out" synth "${length}s" sine 150:45 \
        fade q 0.002 "${length}s" "$((length * 4 / 5))s" gain -4 pad 0 "$((n - length))s" ;;
    S)  # noise with a little body under it
      length=$(smaller 7900 "$n")
      "${sox_quiet[@]}" -r "$RATE" -c 2 -n -e floating-point -b 32 -t wav - \
        synth "${length}s" whitenoise sine 190 |
        "${sox_quiet[@]}" - "${float_wav[@]}" "$out" remix 1v0.6,2v0.4 highpass 150 lowpass 7000 \
          fade q 0.001 "${length}s" "$((length * 9 / 10))s" gain -8 pad 0 "$((n - length))s" ;;
    H)  # a short tick of high noise
      length=$(smaller 1800 "$n")
      "${sox_quiet[@]}" "${silence_in[@]}" "${float_wav[@]}" "$out" synth "${length}s" whitenoise highpass 7000 \
        fade q 0.001 "${length}s" "$((length * 9 / 10))s" gain -20 pad 0 "$((n - length))s" ;;
    O)  # the same, left ringing
      length=$(smaller 11000 "$n")
      "${sox_quiet[@]}" "${silence_in[@]}" "${float_wav[@]}" "$out" synth "${length}s" whitenoise highpass 6000 \
        fade q 0.001 "${length}s" "$((length * 9 / 10))s" gain -22 pad 0 "$((n - length))s" ;;
    *) fail "unknown drum hit '$hit'" ;;
  esac
}

# Renders the parts of a word list into one file, one part after the other. $1 the kind of part
# (a function taking NAME LIST, SAMPLES, OUTPUT), $2 its cache prefix, $3 output, rest the words.
# Equal parts are rendered once and reused.
render_sequence() {
  local render=$1 prefix=$2 out=$3 parts=() word name samples part
  shift 3
  [ $# -gt 0 ] || fail "empty part for $out"
  for word in "$@"; do
    name=${word%%:*}
    samples=$(word_samples "$word")
    part="$WORK/$prefix-${name//[#+]/_}-$samples.wav"
    if [ ! -e "$part" ]; then
      if [ "$name" = R ]; then
        render_rest "$samples" "$part"
      else
        "$render" "$name" "$samples" "$part"
      fi
    fi
    parts+=("$part")
  done
  if [ ${#parts[@]} -eq 1 ]; then
    cp "${parts[0]}" "$out"
  else
    "${sox_quiet[@]}" "${parts[@]}" "$out"
  fi
}

# Sums the files given after $1 into $1, each at full volume.
sum_files() {
  local out=$1 inputs=() file
  shift
  if [ $# -eq 1 ]; then
    cp "$1" "$out"
    return
  fi
  for file in "$@"; do inputs+=(-v 1 "$file"); done
  "${sox_quiet[@]}" -m "${inputs[@]}" "$out"
}

# A note or chord of the current instrument (VOICE_INSTRUMENT): the tones of a chord are
# averaged, so a chord is as loud as a single note.
render_notes() {
  local chord=$1 n=$2 out=$3 tones=() note tone pitch
  for note in ${chord//+/ }; do
    tone="$WORK/tone-$VOICE_INSTRUMENT-${note//#/_}-$n.wav"
    if [ ! -e "$tone" ]; then
      pitch=$(semitones "$note")  # an assignment, so that a bad note stops the script
      render_tone "$VOICE_INSTRUMENT" "$pitch" "$n" "$tone"
    fi
    tones+=("$tone")
  done
  if [ ${#tones[@]} -eq 1 ]; then
    cp "${tones[0]}" "$out"
  else
    "${sox_quiet[@]}" -m "${tones[@]}" "$out"
  fi
}

# The hits of a drum word, summed.
render_hits() {
  local hits=$1 n=$2 out=$3 files=() hit file
  for hit in ${hits//+/ }; do
    file="$WORK/hit-$hit-$n.wav"
    [ -e "$file" ] || render_hit "$hit" "$n" "$file"
    files+=("$file")
  done
  sum_files "$out" "${files[@]}"
}

voice() {
  local instrument=$1 out=$2
  shift 2
  VOICE_INSTRUMENT=$instrument render_sequence render_notes "notes-$instrument" "$out" "$@"
}

drums() {
  local out=$1
  shift
  render_sequence render_hits drums "$out" "$@"
}

# The length of a sound file in samples.
sample_count() { soxi -s "$1"; }

# Mixes the voices into the finished piece: each "FILE VOLUME LEFT RIGHT" is placed in the
# stereo field (LEFT and RIGHT are the shares of each side), then the mix gets a reverb
# (REVERB percent) ringing into a tail of TAIL samples, a fade-out over its last FADE seconds,
# and a peak 3 dB under full scale. All voices must be equally long; the result is exactly their
# length plus the tail, as 16-bit stereo PCM.
mix_piece() {
  local out=$1 tail=$2 fade=$3 reverb=$4 inputs=() placement file volume left right length=
  local index=0 placed
  shift 4
  for placement in "$@"; do
    read -r file volume left right <<<"$placement"
    if [ -z "$length" ]; then
      length=$(sample_count "$file")
    elif [ "$(sample_count "$file")" -ne "$length" ]; then
      fail "voice $(basename "$file") lasts $(sample_count "$file") samples, not $length"
    fi
    placed="$WORK/placed-$index.wav"
    index=$((index + 1))
    "${sox_quiet[@]}" "$file" -r "$RATE" -c 2 -e floating-point -b 32 "$placed" \
      remix "1v$left" "1v$right"
    inputs+=(-v "$volume" "$placed")
  done
  "${sox_quiet[@]}" -m "${inputs[@]}" -t wav -r "$RATE" -c 2 -b 16 -e signed-integer "$out" \
    pad 0 "${tail}s" reverb "$reverb" 50 80 100 10 fade q 0 -0 "$fade" norm -3 \
    trim 0 "$((length + tail))s"
}
