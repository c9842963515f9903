#!/usr/bin/env bash
# Pictures of the player screen with a long title and of its menus with shuffle and repeat on,
# for both shipped skins at 240x320 and 480x640, under Xvfb, into OUT_DIR (default
# build/player-shots), with one contact sheet per skin and size when montage is there.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly out="${1:-build/player-shots}"
cmake --build build -j2 --target player_shots quorvane_skins >/dev/null
mkdir -p "$out"
for skin in default-240-320.sk2 midnight.sk2; do
  for size in 240x320 480x640; do
    xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/player_shots "$out" "$size" "$skin"
    pictures=("$out/${skin%.sk2}-$size"-[0-9]-*.png)
    if command -v montage >/dev/null; then
      montage "${pictures[@]}" -tile x1 -geometry +6+6 -background '#808080' \
        "$out/${skin%.sk2}-$size-sheet.png"
    fi
  done
done
