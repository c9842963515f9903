#!/usr/bin/env bash
# Pictures of the list screen (media browser, its menus, the playlist editor, a move, a folder
# that cannot be read, the skin and language selectors) with both shipped skins at 240x320,
# 480x640 and 800x480, and in German at 480x640, under Xvfb, into OUT_DIR (default
# build/list-shots), with one contact sheet per skin and size.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly out="${1:-build/list-shots}"
cmake --build build -j2 --target list_shots quorvane_skins quorvane_lang >/dev/null
mkdir -p "$out"
for skin in build/bin/skins/*.sk2; do
  for size in 240x320 480x640 800x480; do
    xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/list_shots "$out" "$size" "$(basename "$skin")"
  done
  xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/list_shots "$out" 480x640 \
    "$(basename "$skin")" build/bin/lang/Deutsch.qlg
done
if command -v montage >/dev/null; then
  for sheet in $(ls "$out"/*-[0-9]*-*.png | sed -E 's/-[0-9]+-[a-z-]+\.png$//' | sort -u); do
    montage $(ls "$sheet"-[0-9]*-*.png | sort -V) -tile x1 -geometry +6+6 -background '#808080' \
      "$sheet-sheet.png"
  done
fi
