#include "audio/Equalizer.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr double kTopDecibels = 20.0;
constexpr double kDecibelsPerLevel = 40.0 / 63.0;
// The boost is limited so a full band on top of a full preamp cannot wrap the fixed-point
// product of a subband sample.
constexpr double kMaxDecibels = 18.0;
constexpr double kDecibelsPerAmplitudeDecade = 20.0;
constexpr double kQ28One = 268435456.0;
constexpr double kRounding = 0.5;

}  // namespace

double LevelToDecibels(int32_t level) {
  if (level == kEqualizerNeutralLevel) {
    return 0.0;
  }
  return kTopDecibels - level * kDecibelsPerLevel;
}

std::array<int32_t, kSubbandCount> ComputeSubbandGains(const EqualizerSettings& settings) {
  const double preamp = LevelToDecibels(settings[kEqualizerPreampIndex]);
  std::array<int32_t, kSubbandCount> gains{};
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    const int32_t level = settings[kEqualizerFirstBandIndex + kSubbandToBand[subband]];
    const double decibels = std::min(LevelToDecibels(level) + preamp, kMaxDecibels);
    gains[subband] = static_cast<int32_t>(
        std::pow(10.0, decibels / kDecibelsPerAmplitudeDecade) * kQ28One + kRounding);
  }
  return gains;
}

}  // namespace qv
