#!/usr/bin/env bash
# Builds the tests with a sanitizer and runs them. Usage: scripts/sanitize.sh [thread|address]...
#   address: every test (the window tests headless) under AddressSanitizer with
#            UndefinedBehaviorSanitizer, leaks included. It is clang's build in build-fuzz/,
#            the one scripts/fuzz.sh runs its targets from, so one build serves both;
#   thread:  the threaded parts (the engine with its decode thread and output device, the
#            platform layer's threads, events and locks, the playlist's scratch engine)
#            under ThreadSanitizer, in build-thread/.
# SANITIZE_TARGETS="audio_tests platform_tests ..." narrows either run to those test programs.
# Suppressions live in scripts/sanitizers/; each names a fault inside a system library and
# why it is not ours. Nothing of this project is ever suppressed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=sanitizers/env.sh
. scripts/sanitizers/env.sh
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(thread address)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$supp/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
for kind in "${kinds[@]}"; do
  case $kind in
    thread)
      dir=build-thread
      cmake -S . -B "$dir" -G Ninja -DQUORVANE_SANITIZE=thread
      targets=${SANITIZE_TARGETS:-platform_tests audio_tests playlist_tests}
      ;;
    address)
      dir=build-fuzz
      configure_fuzz_build
      targets=${SANITIZE_TARGETS:-}
      ;;
    *)
      echo "$0: unknown sanitizer $kind" >&2
      exit 2
      ;;
  esac
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086 # a list of targets
    cmake --build "$dir" --target $targets
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -L "^(${targets// /|})\$"
  else
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
  fi
done
