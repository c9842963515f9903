#!/usr/bin/env bash
# Installs the build into a temporary prefix with "cmake --install", checks the installed
# layout and the desktop files, then starts the installed player headless as a user who cannot
# write the prefix, as after a system-wide installation: it must run, keep its files in that
# user's XDG folders and write nothing under the prefix.
#
#   tests/setup/installed-player.sh BUILD_DIR
#
# As root the player runs as "nobody"; as anyone else the prefix is made read-only.
set -euo pipefail

build=$(cd "$1" && pwd)
cmake=${CMAKE:-cmake}
work=$(mktemp -d /tmp/qv-installed-XXXXXX)
prefix=$work/usr
home=$work/home
player_pid=

fail() {
  echo "installed-player: $*" >&2
  exit 1
}

cleanup() {
  if [ -n "$player_pid" ] && kill -0 "$player_pid" 2>/dev/null; then
    kill -KILL "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

chmod 755 "$work"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# --- The layout -------------------------------------------------------------------------
app=$prefix/lib/quorvane
[ -L "$prefix/bin/quorvane" ] || fail "bin/quorvane is not a link"
[ "$(readlink -f "$prefix/bin/quorvane")" = "$(readlink -f "$app/quorvane")" ] ||
  fail "bin/quorvane does not lead to lib/quorvane/quorvane"
for program in bin/quorvane bin/qvplay bin/sk2tool bin/quorvane-reg bin/qlgtool \
               lib/quorvane/quorvane lib/quorvane/qvplay; do
  [ -x "$prefix/$program" ] || fail "$program is missing or not executable"
done
for file in lib/quorvane/skins/default-240-320.sk2 lib/quorvane/skins/midnight.sk2 \
            lib/quorvane/plugins/flac.so lib/quorvane/res/beep.wav \
            include/quorvane/decoder_plugin.h \
            share/applications/org.quorvane.Quorvane.desktop \
            share/mime/packages/quorvane-mime.xml \
            share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg \
            share/icons/hicolor/scalable/mimetypes/org.quorvane.Quorvane-media.svg \
            share/icons/hicolor/scalable/mimetypes/application-x-quorvane-skin.svg \
            share/metainfo/org.quorvane.Quorvane.metainfo.xml \
            share/doc/quorvane/copyright share/doc/quorvane/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "$file is missing"
done
[ "$(find "$app/lang" -name '*.qlg' | wc -l)" -eq 3 ] || fail "lang/ lacks the three languages"
for page in quorvane qvplay sk2tool quorvane-reg qlgtool; do
  manual=$prefix/share/man/man1/$page.1.gz
  [ -f "$manual" ] || fail "the manual page of $page is missing"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page of $page has warnings: $warnings"
done
# The setup kit belongs to the portable folder only.
leftovers=$(find "$prefix" \( -name 'screenprobe' -o -name 'libskinsetup.so' -o -name '*.gz' \
  -o -name 'quorvane-setup' \) ! -path '*/share/man/*' ! -name changelog.gz)
[ -z "$leftovers" ] || fail "a system installation holds setup files: $leftovers"

# Each PNG icon (the program's, the songs', the skin files') has the size its folder names.
for icon_name in apps/org.quorvane.Quorvane mimetypes/org.quorvane.Quorvane-media \
                 mimetypes/application-x-quorvane-skin; do
  for size in 16 22 24 32 48 64 128 256 512; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/$icon_name.png
    [ -f "$icon" ] || fail "the ${size}px icon $icon_name is missing"
    actual=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%d,%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$actual" = "$size,$size" ] || fail "the ${size}px icon $icon_name measures $actual"
  done
done

desktop-file-validate "$prefix/share/applications/org.quorvane.Quorvane.desktop" ||
  fail "the desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvane.Quorvane.metainfo.xml" \
  > "$work/appstream.log" || { cat "$work/appstream.log" >&2; fail "the metainfo does not validate"; }
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" > /dev/null 2>&1
grep -q '^application/x-quorvane-skin:\*\.sk2$' "$work/mime/globs" ||
  fail "the MIME package does not map *.sk2 to application/x-quorvane-skin"
grep -q '^application/x-quorvane-skin:application-x-quorvane-skin$' "$work/mime/icons" ||
  fail "the MIME package does not name the skin files' icon"

# --- A start by a user who cannot write the prefix ----------------------------------------
mkdir -p "$home/run"
chmod 700 "$home/run"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
else
  chmod -R a-w "$prefix"
fi
# Run as that user, in a clean environment; a command started in the background keeps its
# process id through env and setpriv, so that it can be signalled.
as_user=(env -i HOME="$home" XDG_RUNTIME_DIR="$home/run" PATH="$prefix/bin:/usr/bin:/bin"
         LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen QUORVANE_AUDIO=null "${run_as[@]}")
snapshot() {
  find "$prefix" -printf '%p %s %T@ %m %U\n' | sort
}
before=$(snapshot)

# qvplay through its link finds the FLAC plug-in in the player's folder.
flac_song=$(find "$build/bin/demo" -name '*.flac' | head -n 1)
[ -n "$flac_song" ] || fail "the build has no demo FLAC song"
cp "$flac_song" "$work/song.flac"
chmod 644 "$work/song.flac"
"${as_user[@]}" qvplay --info "$work/song.flac" > "$work/qvplay.log" ||
  fail "the installed qvplay does not play FLAC (plug-ins not found)"

"${as_user[@]}" quorvane > "$work/player.log" 2>&1 &
player_pid=$!
running=
for _ in $(seq 1 300); do  # 30 s at most
  if running=$("${as_user[@]}" quorvane-reg get 'System\State\Quorvane' Running 2>/dev/null) &&
     [ "$running" = 1 ]; then
    break
  fi
  kill -0 "$player_pid" 2>/dev/null || { cat "$work/player.log" >&2; fail "the player ended"; }
  sleep 0.1
done
[ "$running" = 1 ] || { cat "$work/player.log" >&2; fail "the player did not start"; }
kill -TERM "$player_pid"
status=0
wait "$player_pid" || status=$?
player_pid=
[ "$status" -eq 0 ] || { cat "$work/player.log" >&2; fail "the player ended with $status"; }

data=$home/.local/share/quorvane
config=$home/.config/quorvane
for file in "$data/skins/default-240-320.sk2" "$data/skins/midnight.sk2" "$config/config.dat" \
            "$config/registry.db" "$data/skins/.quorvane-shipped" "$data/lang/.quorvane-shipped"; do
  [ -f "$file" ] || fail "the player did not keep $file in the user's folders"
done
[ "$(find "$data/lang" -name '*.qlg' | wc -l)" -eq 3 ] || fail "the languages were not copied"
[ "$(snapshot)" = "$before" ] || {
  diff <(echo "$before") <(snapshot) >&2 || true
  fail "the player changed files under the prefix"
}
echo "installed-player: the installation is complete and the player runs from it"
