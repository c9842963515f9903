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

inline constexpr int32_t kMinSample16 = std::numeric_limits<int16_t>::min();
inline constexpr int32_t kMaxSample16 = std::numeric_limits<int16_t>::max();
inline constexpr int64_t kMinSample32 = std::numeric_limits<int32_t>::min();
inline constexpr int64_t kMaxSample32 = std::numeric_limits<int32_t>::max();

inline int16_t ReadSample16(const uint8_t* at) {
  return static_cast<int16_t>(ReadLe16(at));
}

inline void WriteSample16(uint8_t* at, int16_t sample) {
  WriteLe16(at, static_cast<uint16_t>(sample));
}

inline int16_t Saturate16(int32_t value) {
  return static_cast<int16_t>(std::clamp(value, kMinSample16, kMaxSample16));
}

// Rounded to the nearest whole sample, saturated at full scale.
inline int16_t RoundSaturate16(double value) {
  return static_cast<int16_t>(std::clamp(std::round(value), static_cast<double>(kMinSample16),
                                         static_cast<double>(kMaxSample16)));
}

inline int32_t ReadSample32(const uint8_t* at) {
  return static_cast<int32_t>(ReadLe32(at));
}

inline void WriteSample32(uint8_t* at, int32_t sample) {
  WriteLe32(at, static_cast<uint32_t>(sample));
}

inline int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, kMinSample32, kMaxSample32));
}

// Rounded to the nearest whole sample, saturated at full scale.
inline int32_t RoundSaturate32(double value) {
  return static_cast<int32_t>(std::clamp(std::round(value), static_cast<double>(kMinSample32),
                                         static_cast<double>(kMaxSample32)));
}

// Replaces every whole 16-bit sample of count bytes by scale(sample); an odd last byte is
// left alone.
template <typename Scale>
void TransformSamples16(uint8_t* bytes, uint32_t count, Scale scale) {
  for (uint32_t i = 0; i + kPcmBytes16 <= count; i += kPcmBytes16) {
    WriteSample16(bytes + i, scale(ReadSample16(bytes + i)));
  }
}

// Replaces every whole 32-bit sample of count bytes by scale(sample); a part of a sample at
// the end is left alone.
template <typename Scale>
void TransformSamples32(uint8_t* bytes, uint32_t count, Scale scale) {
  for (uint32_t i = 0; i + kPcmBytes32 <= count; i += kPcmBytes32) {
    WriteSample32(bytes + i, scale(ReadSample32(bytes + i)));
  }
}

}  // namespace qv
