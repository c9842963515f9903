#include "audio/Preamp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/ByteOrder.h"
#include "audio/PcmSamples.h"

namespace qv {
namespace {

constexpr int32_t kNeutralLevel = 31;
constexpr int32_t kMinLevel = 0;
constexpr int32_t kMaxLevel = 63;
constexpr double kDecibelsPerLevel = -20.0 / 31.0;
constexpr int32_t kSilence8 = 128;
// Samples scaled together, a count the compiler turns into vector instructions.
constexpr uint32_t kSamplesPerBlock = 16;

int16_t Scale16(int16_t sample, int32_t gain) {
  return Saturate<int16_t>((gain * sample) >> 8);
}

// 16-bit little-endian samples, byte by byte: right on every host.
void ScaleLe16Bytes(uint8_t* bytes, uint32_t samples, int32_t gain) {
  for (uint32_t i = 0; i < samples; ++i) {
    uint8_t* at = bytes + kPcmBytes16 * i;
    WriteLe16(at, static_cast<uint16_t>(Scale16(static_cast<int16_t>(ReadLe16(at)), gain)));
  }
}

// The same on a little-endian host, where the bytes are the samples: whole blocks at a time
// (copied, as the bytes need not be aligned), the rest one by one.
void ScaleNative16(uint8_t* bytes, uint32_t samples, int32_t gain) {
  uint32_t done = 0;
  for (; done + kSamplesPerBlock <= samples; done += kSamplesPerBlock) {
    int16_t block[kSamplesPerBlock];
    uint8_t* at = bytes + kPcmBytes16 * done;
    std::memcpy(block, at, sizeof block);
    for (int16_t& sample : block) {
      sample = Scale16(sample, gain);
    }
    std::memcpy(at, block, sizeof block);
  }
  ScaleLe16Bytes(bytes + kPcmBytes16 * done, samples - done, gain);
}

}  // namespace

int32_t PreampGainForLevel(int32_t level) {
  // A level beyond the sliders' would make a gain that overflows the sample arithmetic.
  level = std::clamp(level, kMinLevel, kMaxLevel);
  const double decibels = (level - kNeutralLevel) * kDecibelsPerLevel;
  return static_cast<int32_t>(kUnityPreampGain * std::pow(10.0, decibels / 20.0));
}

void ApplyPreampGain(uint8_t* bytes, uint32_t count, int bitsPerSample, int32_t gain) {
  if (bitsPerSample == 16) {
    const uint32_t samples = count / kPcmBytes16;  // an odd last byte is left alone
    if constexpr (std::endian::native == std::endian::little) {
      ScaleNative16(bytes, samples, gain);
    } else {
      ScaleLe16Bytes(bytes, samples, gain);
    }
  } else if (bitsPerSample == kPcmBits32) {
    TransformSamples<int32_t>(bytes, count, [gain](int32_t sample) {
      return Saturate<int32_t>((int64_t{gain} * sample) >> 8);
    });
  } else if (bitsPerSample == 8) {
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t scaled = ((gain * (bytes[i] - kSilence8)) >> 8) + kSilence8;
      bytes[i] = static_cast<uint8_t>(std::clamp(scaled, 0, 255));
    }
  }
}

}  // namespace qv
