#!/usr/bin/env bash
# The shake beep: a short tone with soft edges, 16-bit mono PCM, made with sox so the same
# script always gives the same file.
set -euo pipefail
readonly out="$1"
mkdir -p "$(dirname "$out")"
sox -R -D -V1 -n -r 22050 -c 1 -b 16 "$out" synth 0.15 sine 1320 fade h 0.005 0.15 0.03 vol 0.5
