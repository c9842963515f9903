#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for SECONDS (default 60) from seeds
# made of the test fixtures. A finding stops that target and is kept in build-fuzz/findings/.
#
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]    (targets: wav mp3 ogg tags flac)
set -euo pipefail

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(wav mp3 ogg tags flac)
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUORVANE_FUZZ=ON \
  -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target format_fixtures test_fixtures \
  "${targets[@]/#/fuzz_}"

# seeds TARGET: the fixture files each target starts from.
seeds() {
  local fixtures=$build/tests/fixtures formats=$build/tests/format-fixtures
  case $1 in
    wav) ls "$fixtures"/*.wav "$formats"/*.wav ;;
    mp3) ls "$formats"/*.mp3 "$formats"/*.mp2 ;;
    ogg) ls "$formats"/*.ogg ;;
    tags) ls "$formats"/*.mp3 "$formats"/*.ogg "$formats"/*.wav ;;
    flac) ls "$formats"/*.flac ;;
  esac
}

mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  seeds "$target" | while read -r seed; do cp -n "$seed" "$corpus/"; done
  echo "fuzz: $target for $seconds s"
  # A rising resident size over the run is a leak or unbounded growth: it ends the run.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1536 \
    -max_len=2000000 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus"; then
    status=1
  fi
done
exit $status
