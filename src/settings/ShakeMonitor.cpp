#include "settings/ShakeMonitor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

// A reading above this on x or y (thousandths of g) is part of a shake.
constexpr uint32_t kShakeThreshold = 1000;
// The sensitivity scales the excess by sensitivity / 20.
constexpr uint64_t kSensitivityDivisor = 20;
// The device lies flat (and its orientation is left alone) while |z| is below this.
constexpr int kFlatLimit = 400;
// Each tick keeps 80 % of the level, truncated; the level never stays above the cap.
constexpr uint64_t kDecayNumerator = 4;
constexpr uint64_t kDecayDenominator = 5;
constexpr uint32_t kLevelCap = 10000;
// The settings page's graph takes samples 0..255 for levels 0..kLevelCap.
constexpr uint32_t kGraphTop = 255;

// Orientation codes: 0 not rotated, 1 rotated 270 degrees, 2 by 90, 3 by 180.
constexpr int kOrientationUpright = 0;
constexpr int kOrientation270 = 1;
constexpr int kOrientation90 = 2;
constexpr int kOrientation180 = 3;

// |value| without the int16 overflow of -32768.
int Magnitude(int16_t value) {
  return std::abs(static_cast<int>(value));
}

// The orientation that puts the screen's top where the device is held up.
int WantedOrientation(const GSensorSample& sample) {
  if (Magnitude(sample.y) > Magnitude(sample.x)) {
    return sample.y < 0 ? kOrientation180 : kOrientationUpright;
  }
  return sample.x < 0 ? kOrientation270 : kOrientation90;
}

}  // namespace

ShakePollResult ShakeMonitor::Poll(const GSensorSample* sample, const ShakeSettings& settings,
                                   bool pageShown, bool windowActive, bool displayOn,
                                   int targetOrientation) {
  ShakePollResult result;
  result.targetOrientation = targetOrientation;
  if (sample != nullptr) {
    if (settings.shakeEnabled) {
      result.triggered = Accumulate(*sample, settings, pageShown);
    }
    ChooseOrientation(*sample, settings, pageShown, windowActive, result);
  }
  Decay();
  if (settings.shakeEnabled && pageShown && displayOn) {
    result.graphSample = true;
    result.graphValue = static_cast<int>(level_ * kGraphTop / kLevelCap);
  }
  return result;
}

bool ShakeMonitor::Accumulate(const GSensorSample& sample, const ShakeSettings& settings,
                              bool pageShown) {
  const uint32_t m = static_cast<uint32_t>(std::max(Magnitude(sample.x), Magnitude(sample.y)));
  if (m <= kShakeThreshold) {
    return false;
  }
  // 64-bit and saturating, so an out-of-range sensitivity cannot wrap the level around.
  const uint64_t added =
      uint64_t{m - kShakeThreshold} * settings.shakeSensitivity / kSensitivityDivisor;
  level_ = static_cast<uint32_t>(
      std::min<uint64_t>(level_ + added, std::numeric_limits<uint32_t>::max()));
  if (level_ <= settings.shakeTriggerPoint || pageShown) {
    return false;
  }
  level_ = 0;
  return true;
}

void ShakeMonitor::ChooseOrientation(const GSensorSample& sample, const ShakeSettings& settings,
                                     bool pageShown, bool windowActive,
                                     ShakePollResult& result) const {
  if (!settings.autoOrientation || !windowActive || pageShown ||
      Magnitude(sample.z) >= kFlatLimit) {
    return;
  }
  const int wanted = WantedOrientation(sample);
  if (wanted != result.targetOrientation) {
    result.orientationWanted = true;
    result.targetOrientation = wanted;
  }
}

void ShakeMonitor::Decay() {
  // level x 4 / 5 in integers equals level x 0.8 truncated for every 32-bit level.
  level_ = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{level_} * kDecayNumerator / kDecayDenominator, kLevelCap));
}

}  // namespace qv
