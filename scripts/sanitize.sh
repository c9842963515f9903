#!/usr/bin/env bash
# Builds the engine and platform tests under ThreadSanitizer, then under AddressSanitizer
# with UndefinedBehaviorSanitizer, and runs them. Usage: scripts/sanitize.sh [thread|address]...
set -euo pipefail
cd "$(dirname "$0")/.."
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(thread address)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for kind in "${kinds[@]}"; do
  dir="build-$kind"
  cmake -S . -B "$dir" -G Ninja -DQUORVANE_SANITIZE="$kind" -DQUORVANE_BUILD_BENCH=OFF
  cmake --build "$dir" --target platform_tests audio_tests
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -L '^(platform_tests|audio_tests)$'
done
