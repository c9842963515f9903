#!/usr/bin/env bash
# Draws the cover picture of the demo playlist: a 300x300 baseline JPEG of a sun setting over
# water, painted pixel by pixel with ffmpeg's geq filter, so nothing but this script goes in.
#
#   make-demo-cover.sh OUTPUT.jpg
#
# The player finds it as Folder.jpg beside the songs. Every run gives the same bytes (bitexact
# output, one thread), and the output appears complete or not at all.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTPUT.jpg" >&2
  exit 2
fi
if ! command -v ffmpeg >/dev/null 2>&1; then
  echo "make-demo-cover.sh: ffmpeg is required to draw the demo cover" \
    "(scripts/install-deps.sh installs it)" >&2
  exit 1
fi

output=$1
readonly SIZE=300
readonly HORIZON=205  # the first row of water
readonly JPEG_QUALITY=3  # ffmpeg's scale, 2 best to 31 worst

# The picture, one expression per colour channel over the pixel position X, Y.
# Sky: indigo at the top warming to amber at the horizon.
sky_r="40+200*Y/$HORIZON"
sky_g="28+128*Y/$HORIZON"
sky_b="92-22*Y/$HORIZON"
# Sun: a disc half under the horizon, yellow fading to coral, cut by bands that widen downwards.
sun="lt(hypot(X-150,Y-170),72)*not(gt(Y,150)*lt(mod(Y,13),(Y-150)/9))"
sun_r="255"
sun_g="236-(Y-98)*1.2"
sun_b="140-(Y-98)*0.6"
# Water: deep blue darkening downwards, with broken streaks of the sun's reflection that narrow
# towards the viewer.
streak="lt(abs(X-150),64-(Y-$HORIZON)*0.6)*lt(mod(Y+3*floor(X/23),9),3)"
water_r="if($streak,235-(Y-$HORIZON),22+10*(300-Y)/95)"
water_g="if($streak,150-(Y-$HORIZON)/2,42+12*(300-Y)/95)"
water_b="if($streak,110-(Y-$HORIZON)/2,88+20*(300-Y)/95)"

channel() {  # $1 sky, $2 sun, $3 water
  echo "if(gte(Y,$HORIZON),$3,if($sun,$2,$1))"
}

filter="format=rgb24,geq=r='$(channel "$sky_r" "$sun_r" "$water_r")'"
filter+=":g='$(channel "$sky_g" "$sun_g" "$water_g")'"
filter+=":b='$(channel "$sky_b" "$sun_b" "$water_b")'"

mkdir -p "$(dirname "$output")"
partial=$(mktemp "$(dirname "$output")/.demo-cover.XXXXXX")
trap 'rm -f "$partial"' EXIT
ffmpeg -nostdin -v error -y -threads 1 -f lavfi -i "color=c=black:s=${SIZE}x${SIZE}:d=1" \
  -vf "$filter" -frames:v 1 -pix_fmt yuvj444p -q:v "$JPEG_QUALITY" \
  -fflags +bitexact -flags +bitexact -f mjpeg "$partial"
chmod 644 "$partial"
mv -f "$partial" "$output"
trap - EXIT
