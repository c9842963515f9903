#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvane need; with
# --packaging also those that build and check the Debian package (scripts/package.sh).
# Only what is missing is installed, so running it twice is harmless.
set -euo pipefail

packages=(
  # build and tests
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # windows, dialogs, drawing
  qt6-base-dev qt6-svg-dev fonts-dejavu-core libx11-dev libxext-dev
  # decoders, tags, pictures, packing
  libmpg123-dev libvorbis-dev libtag1-dev libjpeg62-turbo-dev zlib1g-dev libflac-dev
  # audio output, system volume, codec manager
  libsdl2-dev libasound2-dev libavcodec-dev libavformat-dev libswresample-dev
  libavutil-dev
  # registry store
  libsqlite3-dev
  # sanitizer and fuzz builds: clang with its sanitizer runtimes and libFuzzer
  clang libclang-rt-14-dev
  # test tools: fixtures, tags, independent reference decoders, headless display
  sox lame vorbis-tools flac mpg123 id3v2 python3-mutagen ffmpeg xvfb musepack-tools
  # checks of the installed desktop files and manual pages
  desktop-file-utils appstream shared-mime-info man-db
  # desktop integration tests: a private session bus, media-control clients, xdg-mime
  dbus libglib2.0-bin playerctl xdg-utils
)
if [ "${1:-}" = --packaging ]; then
  # the package's dependencies, lintian, and a desktop session to start it from its menu entry
  packages+=(dpkg-dev lintian libglib2.0-bin xdotool x11-utils dbus imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
