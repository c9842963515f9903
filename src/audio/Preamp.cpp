#include "audio/Preamp.h"

#include <algorithm>
#include <cmath>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

constexpr int32_t kNeutralLevel = 31;
constexpr int32_t kMinLevel = 0;
constexpr int32_t kMaxLevel = 63;
constexpr double kDecibelsPerLevel = -20.0 / 31.0;
constexpr int32_t kSilence8 = 128;

}  // namespace

int32_t PreampGainForLevel(int32_t level) {
  // A level beyond the sliders' would make a gain that overflows the sample arithmetic.
  level = std::clamp(level, kMinLevel, kMaxLevel);
  const double decibels = (level - kNeutralLevel) * kDecibelsPerLevel;
  return static_cast<int32_t>(kUnityPreampGain * std::pow(10.0, decibels / 20.0));
}

void ApplyPreampGain(uint8_t* bytes, uint32_t count, int bitsPerSample, int32_t gain) {
  if (bitsPerSample == 16) {
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      const auto sample = static_cast<int16_t>(ReadLe16(bytes + i));
      const int32_t scaled = std::clamp((gain * sample) >> 8, -32768, 32767);
      WriteLe16(bytes + i, static_cast<uint16_t>(static_cast<int16_t>(scaled)));
    }
  } else if (bitsPerSample == 8) {
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t scaled = ((gain * (bytes[i] - kSilence8)) >> 8) + kSilence8;
      bytes[i] = static_cast<uint8_t>(std::clamp(scaled, 0, 255));
    }
  }
}

}  // namespace qv
