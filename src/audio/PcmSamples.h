#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/ByteOrder.h"

namespace qv {

// The sample widths the pipeline carries from the decoders to the output: 8-bit unsigned
// samples around 128, 16-bit signed little-endian ones, and 32-bit signed little-endian ones
// for sources wider than 16 bits (24-bit lossless, floating-point codecs), whose exact value
// sits in the top bits.
inline constexpr int kPcmBits8 = 8;
inline constexpr int kPcmBits16 = 16;
inline constexpr int kPcmBits32 = 32;
inline constexpr uint32_t kPcmBytes16 = 2;
inline constexpr uint32_t kPcmBytes32 = 4;

inline constexpr bool IsPipelineWidth(int bits) {
  return bits == kPcmBits8 || bits == kPcmBits16 || bits == kPcmBits32;
}

// A signed sample of 16 or 32 bits as the pipeline stores it: little-endian.
template <typename Sample>
Sample ReadSample(const uint8_t* at);

template <>
inline int16_t ReadSample<int16_t>(const uint8_t* at) {
  return static_cast<int16_t>(ReadLe16(at));
}

template <>
inline int32_t ReadSample<int32_t>(const uint8_t* at) {
  return static_cast<int32_t>(ReadLe32(at));
}

template <typename Sample>
void WriteSample(uint8_t* at, Sample sample);

template <>
inline void WriteSample<int16_t>(uint8_t* at, int16_t sample) {
  WriteLe16(at, static_cast<uint16_t>(sample));
}

template <>
inline void WriteSample<int32_t>(uint8_t* at, int32_t sample) {
  WriteLe32(at, static_cast<uint32_t>(sample));
}

// Saturated at Sample's full scale, compared in the value's own type (the preamp's 16-bit
// blocks stay in 32 bits, where the compiler vectorises them).
template <typename Sample, typename Wide>
Sample Saturate(Wide value) {
  return static_cast<Sample>(std::clamp(value, Wide{std::numeric_limits<Sample>::min()},
                                        Wide{std::numeric_limits<Sample>::max()}));
}

// Rounded to the nearest whole sample, saturated at full scale.
template <typename Sample>
Sample RoundSaturate(double value) {
  return static_cast<Sample>(std::clamp(std::round(value),
                                        static_cast<double>(std::numeric_limits<Sample>::min()),
                                        static_cast<double>(std::numeric_limits<Sample>::max())));
}

// Replaces every whole sample of count bytes by scale(sample); a part of a sample at the end
// is left alone.
template <typename Sample, typename Scale>
void TransformSamples(uint8_t* bytes, uint32_t count, Scale scale) {
  for (uint32_t i = 0; i + sizeof(Sample) <= count; i += sizeof(Sample)) {
    WriteSample<Sample>(bytes + i, scale(ReadSample<Sample>(bytes + i)));
  }
}

}  // namespace qv
