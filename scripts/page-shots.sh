#!/usr/bin/env bash
# Pictures of every settings page at 240x320, 480x640 and 800x480, in English and German, under
# Xvfb, into OUT_DIR (default build/page-shots), with one contact sheet per language and size.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly out="${1:-build/page-shots}"
cmake --build build -j2 --target settings_page_shots quorvane_lang >/dev/null
mkdir -p "$out"
for size in 240x320 480x640 800x480; do
  for language in "" build/bin/lang/Deutsch.qlg; do
    xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/settings_page_shots "$out" "$size" $language
  done
done
if command -v montage >/dev/null; then
  for sheet in $(ls "$out"/*-[0-9]-*.png | sed -E 's/-[0-9]-[a-z-]+\.png$//' | sort -u); do
    montage "$sheet"-[0-9]-*.png -tile x1 -geometry +6+6 -background '#808080' "$sheet-sheet.png"
  done
fi
