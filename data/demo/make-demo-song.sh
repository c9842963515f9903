#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Renders one song of the demo playlist that ships next to the player, encoded and tagged:
#
#   make-demo-song.sh OUTPUT
#
# The name of OUTPUT picks the song from the table below ("ARTIST - TITLE.FORMAT"). The music is
# synthesized with sox (demo-music.sh, demo-scores.sh), then encoded with lame (MP3 with ID3v2
# and ID3v1 tags), oggenc (Ogg Vorbis with Vorbis comments), flac (FLAC with Vorbis comments) or
# written as WAV with a RIFF INFO list by ffmpeg. Every run gives the same bytes, and the output
# appears complete or not at all.
#
# The titles sort in track order, so that the player's playlist of the folder (files sorted by
# name) plays the songs as numbered.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=demo-music.sh
source "$here/demo-music.sh"
# shellcheck source=demo-scores.sh
source "$here/demo-scores.sh"

readonly ARTIST="Quorvane Demo Band"
readonly ALBUM="Quorvane Demo"
readonly YEAR=2026
readonly GENRE="Instrumental"
# Short enough for the 28 characters of an ID3v1.1 comment.
readonly COMMENT="Made with sox for Quorvane"
readonly TRACK_TOTAL=4

# track|title|format|score function
readonly SONGS=(
  "1|Amber Morning|mp3|amber_morning"
  "2|Brass Lanterns|ogg|brass_lanterns"
  "3|Cloud Harbour|flac|cloud_harbour"
  "4|Daylight Steps|wav|daylight_steps"
)

# Encoder settings are fixed so that the same music always gives the same file.
readonly LAME_QUALITY=2    # VBR quality, about 190 kbit/s
readonly OGG_QUALITY=5     # about 160 kbit/s
readonly OGG_SERIAL_BASE=7100
readonly FLAC_LEVEL=8

usage() {
  echo "usage: $0 OUTPUT    (OUTPUT named \"$ARTIST - TITLE.FORMAT\" for one of:)" >&2
  local song
  for song in "${SONGS[@]}"; do
    IFS='|' read -r _ title format _ <<<"$song"
    echo "  $ARTIST - $title.$format" >&2
  done
  exit 2
}

require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 ||
      fail "$tool is required to make the demo songs (scripts/install-deps.sh installs it)"
  done
}

encode_mp3() {
  local master=$1 out=$2 track=$3 title=$4
  lame --quiet --noreplaygain -V "$LAME_QUALITY" --add-id3v2 --id3v2-latin1 --tt "$title" --ta "$ARTIST" \
    --tl "$ALBUM" --ty "$YEAR" --tn "$track/$TRACK_TOTAL" --tg "$GENRE" --tc "$COMMENT" \
    "$master" "$out"
}

encode_ogg() {
  local master=$1 out=$2 track=$3 title=$4
  oggenc -Q -s $((OGG_SERIAL_BASE + track)) -q "$OGG_QUALITY" -t "$title" -a "$ARTIST" \
    -l "$ALBUM" -d "$YEAR" -N "$track" -G "$GENRE" -c "COMMENT=$COMMENT" \
    -c "TRACKTOTAL=$TRACK_TOTAL" -o "$out" "$master"
}

encode_flac() {
  local master=$1 out=$2 track=$3 title=$4
  flac -s -f -"$FLAC_LEVEL" --tag="TITLE=$title" --tag="ARTIST=$ARTIST" --tag="ALBUM=$ALBUM" \
    --tag="DATE=$YEAR" --tag="TRACKNUMBER=$track" --tag="TRACKTOTAL=$TRACK_TOTAL" \
    --tag="GENRE=$GENRE" --tag="COMMENT=$COMMENT" -o "$out" "$master"
}

# The PCM as it is, with the tags in a RIFF INFO list; bitexact keeps ffmpeg's own version out
# of the file.
encode_wav() {
  local master=$1 out=$2 track=$3 title=$4
  ffmpeg -nostdin -v error -y -i "$master" -map_metadata -1 -c:a pcm_s16le \
    -metadata title="$title" -metadata artist="$ARTIST" -metadata album="$ALBUM" \
    -metadata date="$YEAR" -metadata track="$track" -metadata genre="$GENRE" \
    -metadata comment="$COMMENT" -fflags +bitexact -flags:a +bitexact -f wav "$out"
}

[ $# -eq 1 ] || usage
output=$1
name=$(basename "$output")
song=""
for entry in "${SONGS[@]}"; do
  IFS='|' read -r track title format score <<<"$entry"
  if [ "$name" = "$ARTIST - $title.$format" ]; then
    song=$entry
    break
  fi
done
[ -n "$song" ] || usage

require sox soxi
case $format in
  mp3) require lame ;;
  ogg) require oggenc ;;
  flac) require flac ;;
  wav) require ffmpeg ;;
esac

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-demo.XXXXXX")
partial=""
cleanup() {
  rm -rf "$WORK"
  if [ -n "$partial" ]; then rm -f "$partial"; fi
}
trap cleanup EXIT

"$score" "$WORK/master.wav"

mkdir -p "$(dirname "$output")"
partial=$(mktemp "$(dirname "$output")/.demo-song.XXXXXX")
"encode_$format" "$WORK/master.wav" "$partial" "$track" "$title"
chmod 644 "$partial"
mv -f "$partial" "$output"
partial=""
