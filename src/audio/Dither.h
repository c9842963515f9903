#pragma once

#include <cstdint>

namespace qv {

// Reduces 32-bit samples to 16 bits for an output that takes no more, with triangular (TPDF)
// dither: two independent uniform values of +-1/2 step of the 16-bit output are added to
// every sample before it is rounded to the nearest 16-bit step and saturated at full scale.
// The quantisation error then no longer follows the music (no distortion on quiet passages,
// no tone stuck at a constant error): it is a steady noise floor, and on average the output
// is the exact value.
//
// Every sample gets its dither, also one whose low 16 bits are zero: the result is within
// one step of it. In general the result is at most one step away from the two 16-bit values
// that bracket the exact one (an error below 1.5 steps).
//
// Each stream has a reducer of its own; the noise comes from a small xorshift generator, so
// the same seed gives the same output.
class TpdfDither {
 public:
  static constexpr uint32_t kDefaultSeed = 0x9E3779B9u;

  explicit TpdfDither(uint32_t seed = kDefaultSeed) : state_(seed != 0 ? seed : kDefaultSeed) {}

  int16_t Reduce(int32_t sample);

  // Rewrites the whole 32-bit little-endian samples of count bytes as 16-bit little-endian
  // samples from the start of bytes (each written over the bytes already read); returns the
  // bytes of 16-bit samples made.
  uint32_t ReduceInPlace(uint8_t* bytes, uint32_t count);

 private:
  uint32_t Next();

  uint32_t state_;
};

}  // namespace qv
