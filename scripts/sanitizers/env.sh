# Sourced by scripts/sanitize.sh and scripts/fuzz.sh, with root set to the repository: what
# their runs share. The leak and undefined-behaviour options carry this folder's suppressions
# (faults inside system libraries only), and configure_fuzz_build sets up clang's address
# build in build-fuzz/, the one build both the sanitizer suite and the fuzz targets run from;
# configured alike by both, neither makes the other rebuild.
supp=$root/scripts/sanitizers
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen

configure_fuzz_build() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DQUORVANE_FUZZ=ON
}
