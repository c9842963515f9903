#!/usr/bin/env bash
# How long a remote command takes while another program holds the registry.
#
# usage: bench/cmd-latency.sh BUILD_DIR [COMMANDS]
#
# Starts the player headless (offscreen window, no sound) on two silent songs with a registry,
# a files folder and a single-instance folder of its own, lets another connection hold the
# registry's write lock for 10 s, and times COMMANDS (default 20) runs of `quorvane -cmdC`
# meanwhile; then again with the registry free. Prints the median and the largest time in
# milliseconds for each. The goal: no command delayed by more than 100 ms by the held registry.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [COMMANDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
count=${2:-20}
player=$build/bin/quorvane
registry_tool=$build/bin/quorvane-reg
if [ ! -x "$player" ] || [ ! -x "$registry_tool" ]; then
  echo "$0: no player in $build/bin; build first" >&2
  exit 2
fi

work=$(mktemp -d)
player_pid=
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
  if [ -n "$player_pid" ]; then
    kill -TERM "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/files" "$work/music" "$work/runtime"
chmod 700 "$work/runtime"
python3 - "$work/music" <<'PY'
import sys, wave
for name in ("a.wav", "b.wav"):
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as out:
        out.setnchannels(1); out.setsampwidth(2); out.setframerate(8000)
        out.writeframes(b"\0\0" * 8000 * 60)
PY
export QT_QPA_PLATFORM=offscreen QUORVANE_AUDIO=null XDG_RUNTIME_DIR=$work/runtime
export QUORVANE_REGISTRY=$work/registry.db
unset DBUS_SESSION_BUS_ADDRESS
"$registry_tool" set 'Software\Quorvane' FilesPath --string "$work/files/"

"$player" "$work/music/a.wav" &
player_pid=$!
for _ in $(seq 1 200); do
  [ "$("$registry_tool" get 'System\State\Quorvane' Running 2>/dev/null)" = "1" ] && break
  sleep 0.05
done

# Prints "median max" of COUNT timed -cmdC runs, in milliseconds.
time_commands() {
  python3 - "$player" "$count" <<'PY'
import subprocess, sys, time
times = []
for _ in range(int(sys.argv[2])):
    start = time.monotonic()
    subprocess.run([sys.argv[1], "-cmdC"], check=True)
    times.append((time.monotonic() - start) * 1000)
times.sort()
print(f"{times[len(times) // 2]:.1f} {times[-1]:.1f}")
PY
}

python3 - "$QUORVANE_REGISTRY" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
time.sleep(10)
db.execute("COMMIT")
PY
holder_pid=$!
sleep 0.5
read -r held_median held_max < <(time_commands)
wait "$holder_pid" || true
holder_pid=
read -r free_median free_max < <(time_commands)

echo "-cmdC with the registry held by another program: median ${held_median} ms, max ${held_max} ms"
echo "-cmdC with the registry free:                    median ${free_median} ms, max ${free_max} ms"
