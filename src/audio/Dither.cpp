#include "audio/Dither.h"

#include "audio/PcmSamples.h"

namespace qv {
namespace {

// One 16-bit step in 32-bit units, half of it, and the bits of one uniform value.
constexpr int64_t kStep = int64_t{1} << 16;
constexpr int64_t kHalfStep = kStep / 2;
constexpr uint32_t kUniformMask = 0xFFFF;
constexpr unsigned kUniformBits = 16;

}  // namespace

// xorshift32: one step gives the 32 bits of both uniform values.
uint32_t TpdfDither::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

int16_t TpdfDither::Reduce(int32_t sample) {
  const uint32_t noise = Next();
  // Each half is uniform over [-1/2, 1/2) of a step; their sum is triangular over (-1, 1).
  const int64_t first = static_cast<int64_t>(noise & kUniformMask) - kHalfStep;
  const int64_t second = static_cast<int64_t>(noise >> kUniformBits) - kHalfStep;
  const int64_t dithered = int64_t{sample} + first + second;
  // Rounds to the nearest step: the arithmetic shift floors.
  const int64_t rounded = (dithered + kHalfStep) >> kUniformBits;
  return Saturate<int16_t>(rounded);
}

uint32_t TpdfDither::ReduceInPlace(uint8_t* bytes, uint32_t count) {
  const uint32_t samples = count / kPcmBytes32;
  // Front to back: sample i is read at 4i before its result goes to 2i, which is at most 4i.
  for (uint32_t i = 0; i < samples; ++i) {
    const int16_t reduced = Reduce(ReadSample<int32_t>(bytes + i * kPcmBytes32));
    WriteSample<int16_t>(bytes + i * kPcmBytes16, reduced);
  }
  return samples * kPcmBytes16;
}

}  // namespace qv
