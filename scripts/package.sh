#!/usr/bin/env bash
# Builds the Debian package and checks it.
#
#   scripts/package.sh             builds build/quorvane_VERSION_ARCH.deb, lists it with
#                                  dpkg-deb -c, runs lintian (no errors allowed) and checks
#                                  that apt knows every package it depends on
#   scripts/package.sh --install   then, as root on Debian 12: installs it with apt-get, starts
#                                  the player from its menu entry as a throwaway user on a
#                                  virtual display, removes the package and checks that no
#                                  file of it is left
set -euo pipefail
cd "$(dirname "$0")/.."

install_check=false
case "${1:-}" in
  "") ;;
  --install) install_check=true ;;
  *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac
build=${BUILD_DIR:-build}

fail() {
  echo "package: $*" >&2
  exit 1
}

scripts/install-deps.sh --packaging
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/quorvane_*_*.deb)
echo "package: built $deb"

# --- Inspection -----------------------------------------------------------------------------
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for path in ./usr/bin/quorvane ./usr/lib/quorvane/quorvane ./usr/lib/quorvane/plugins/flac.so \
            ./usr/share/applications/org.quorvane.Quorvane.desktop \
            ./usr/share/mime/packages/quorvane-mime.xml \
            ./usr/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg \
            ./usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml \
            ./usr/share/man/man1/quorvane.1.gz ./usr/share/doc/quorvane/copyright; do
  grep -q " $path\( ->.*\)\?$" <<< "$contents" || fail "the package lacks $path"
done
if grep -q ' root/root ' <<< "$contents"; then :; else fail "the package's files are not root's"; fi
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends

lintian --fail-on error "$deb" ||
  fail "lintian reports errors"

# Every dependency must be a package that apt can install (the Debian 12 archive), in a
# version that satisfies it.
dependencies=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/^ *//; s/ *$//')
while read -r name operator version; do
  candidate=$(apt-cache policy "$name" | awk '/Candidate:/ { print $2 }')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] || fail "no installable package $name"
  if [ -n "$operator" ]; then
    dpkg --compare-versions "$candidate" "${operator#(}" "${version%)}" ||
      fail "apt offers $name $candidate, the package needs $operator $version"
  fi
done <<< "$dependencies"
echo "package: $(wc -l <<< "$dependencies") dependencies, all installable from apt's archive"

$install_check || exit 0

# --- Installation, a start from the menu, removal ---------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q 'install ok installed'; then
  fail "quorvane is installed already; remove it first"
fi

user=qvcheck$$
work=$(mktemp -d /tmp/qv-package-XXXXXX)
chmod 755 "$work"
installed=false
xvfb_pid=
bus_pid=
player=
stop() {  # a process this script started, by its id
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$player"
  stop "$bus_pid"
  stop "$xvfb_pid"
  if $installed; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q quorvane > /dev/null || true
  fi
  if id "$user" >/dev/null 2>&1; then
    userdel -r "$user" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package's paths that exist before it is installed (shared folders such as /usr/bin).
package_paths=$(awk '{ print $6 }' <<< "$contents" | sed 's|^\.||; s|/$||' | grep -v '^$')
existing=$(while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <<< "$package_paths")

installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$deb"
desktop_file=/usr/share/applications/org.quorvane.Quorvane.desktop
grep -q 'application/x-quorvane-skin=.*org.quorvane.Quorvane.desktop' \
  /usr/share/applications/mimeinfo.cache || fail "the desktop database does not list the player"
gio info -a standard::content-type "$build/bin/skins/midnight.sk2" |
  grep -q 'standard::content-type: application/x-quorvane-skin$' ||
  fail "the MIME database does not know .sk2 skins"

# A desktop session of its own for a throwaway user: a virtual display that the user may use
# and a session bus.
export DISPLAY=:$((200 + $$ % 500))
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -ac > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
useradd --create-home --home-dir "$work/home" --shell /bin/bash "$user"
mkdir -p "$work/run"
chown "$user:" "$work/run"
chmod 700 "$work/run"
session=(setpriv --reuid="$user" --regid="$user" --init-groups -- env -i HOME="$work/home"
         USER="$user" XDG_RUNTIME_DIR="$work/run" PATH=/usr/local/bin:/usr/bin:/bin
         LANG=C.UTF-8 DISPLAY="$DISPLAY")
bus=$("${session[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1)
bus_address=$(sed -n 1p <<< "$bus")
bus_pid=$(sed -n 2p <<< "$bus")
session+=(DBUS_SESSION_BUS_ADDRESS="$bus_address")

# The menu's way to start a program: its desktop entry, through GLib.
"${session[@]}" gio launch "$desktop_file"
window=$(timeout 30 xdotool search --sync --onlyvisible --class quorvane | head -n 1) ||
  fail "no player window appeared"
player=$(xdotool getwindowpid "$window")
echo "package: the menu entry opened window $window of process $player ($(xprop -id "$window" WM_CLASS))"
[ "$(stat -c %U "/proc/$player")" = "$user" ] || fail "the window is not the user's player"
[ "$(readlink "/proc/$player/exe")" = /usr/lib/quorvane/quorvane ] ||
  fail "the window is not the installed player's"
sleep 1
import -window root "$build/package-desktop.png" 2>/dev/null || true
stop "$player"
player=
[ -f "$work/home/.config/quorvane/config.dat" ] ||
  fail "the player did not keep its settings in the user's folder"
dpkg --verify quorvane || fail "the player changed its installed files"
extra=$(comm -13 <(dpkg -L quorvane | sort) <(find /usr/lib/quorvane | sort))
[ -z "$extra" ] || fail "files appeared in the program folder: $extra"

# Removal leaves none of the package's files or folders behind.
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q quorvane
installed=false
left=$(while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -q -x -F "$path" <<< "$existing"; then
    echo "$path"
  fi
done <<< "$package_paths")
[ -z "$left" ] || fail "left behind after removal: $left"
echo "package: installed, started from the menu by $user, removed without leftovers"
