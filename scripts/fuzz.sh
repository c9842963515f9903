#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each in turn for SECONDS (default 60).
#
# usage: scripts/fuzz.sh [TARGET...] [SECONDS]
#   targets: wav mp3 ogg tags flac (decoders and tag readers), skin skinpack language config
#            playlist keys presets registry jpeg plugintable mimeapps (the other parsers); all by
#            default.
#
# Each target starts from its seeds (the test fixtures for the decoders, files written by
# fuzz_make_seeds with the program's own encoders for the other parsers) and from its kept
# findings in fuzz/regressions/TARGET/, with fuzz/dict/TARGET.dict where there is one. The
# corpus grows in build-fuzz/corpus/TARGET across runs. A finding stops its target, is kept in
# build-fuzz/findings/ and makes the script fail; once mended, copy it into
# fuzz/regressions/TARGET/, where the test fuzz_replay_TARGET of the normal build replays it.
# A run's log is build-fuzz/logs/TARGET.log; one line a target sums up executions and findings.
# FUZZ_SEED=N fixes libFuzzer's random seed, so that a run repeats the same mutations (CI uses
# it: a red run is then the change's, and repeats with the same command).
set -euo pipefail

all=(wav mp3 ogg tags flac skin skinpack language config playlist keys presets registry jpeg
  plugintable mimeapps)
seconds=60
targets=()
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then
    seconds=$arg
  elif [[ " ${all[*]} " == *" $arg "* ]]; then
    targets+=("$arg")
  else
    echo "$0: unknown target $arg (known: ${all[*]})" >&2
    exit 2
  fi
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# shellcheck source=sanitizers/env.sh
. "$root/scripts/sanitizers/env.sh"
configure_fuzz_build >/dev/null
cmake --build "$build" -j2 --target format_fixtures test_fixtures fuzz_make_seeds \
  "${targets[@]/#/fuzz_}"
# The seed maker is built with the fuzzing sanitizers too; its own leaks are no finding.
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/fuzz_make_seeds" "$build/seeds"

# seeds TARGET: the files the target starts from.
seeds() {
  local fixtures=$build/tests/fixtures formats=$build/tests/format-fixtures
  case $1 in
    wav) ls "$fixtures"/*.wav "$formats"/*.wav ;;
    mp3) ls "$formats"/*.mp3 "$formats"/*.mp2 ;;
    ogg) ls "$formats"/*.ogg ;;
    tags) ls "$formats"/*.mp3 "$formats"/*.ogg "$formats"/*.wav ;;
    flac) ls "$formats"/*.flac ;;
    *) ls "$build/seeds/$1"/* ;;
  esac
  if [ -d "$root/fuzz/regressions/$1" ]; then
    ls "$root/fuzz/regressions/$1"/*
  fi
}

# Decoder inputs are whole songs; the other formats stay at libFuzzer's own length limit.
max_len() {
  case $1 in
    wav | mp3 | ogg | tags | flac) echo -max_len=2000000 ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  seeds "$target" | while read -r seed; do cp -n "$seed" "$corpus/"; done
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=1536 -print_final_stats=1
    -artifact_prefix="$build/findings/$target-" $(max_len "$target"))
  if [ -n "${FUZZ_SEED:-}" ]; then
    options+=(-seed="$FUZZ_SEED")
  fi
  if [ -f "$root/fuzz/dict/$target.dict" ]; then
    options+=(-dict="$root/fuzz/dict/$target.dict")
  fi
  log=$build/logs/$target.log
  echo "fuzz: $target for $seconds s"
  # A rising resident size over the run is a leak or unbounded growth: it ends the run too.
  result=ok
  if ! "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    result="FINDING (see $log and $build/findings/)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz: $target: ${runs:-?} executions in $seconds s, corpus $(ls "$corpus" | wc -l), $result"
done
exit $status
