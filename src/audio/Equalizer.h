#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "audio/EngineTypes.h"

namespace qv {

// MPEG audio splits the spectrum into 32 subbands of equal width (689 Hz each at 44100 Hz).
constexpr int kSubbandCount = 32;

// Gains in Q28 fixed point: 0x10000000 is a gain of 1.0. The decoder hands them to libmpg123's
// equalizer as factors (gain / 2^28).
constexpr int32_t kUnitySubbandGain = 0x10000000;

// The equalizer band (0 to 9) each subband follows, lowest frequencies first: the low bands
// get one subband each, the high bands ever wider ranges.
constexpr std::array<int, kSubbandCount> kSubbandToBand = {
    0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// The levels the sliders give: 0 (+20 dB) to 63 (-20 dB).
constexpr int32_t kEqualizerMinLevel = 0;
constexpr int32_t kEqualizerMaxLevel = 63;

// The settings as the engine takes them: the enabled flag 0 or 1, the preamp and every band
// limited to 0..63, whatever a settings file or a command line held.
inline EqualizerSettings ClampEqualizer(const EqualizerSettings& settings) {
  EqualizerSettings clamped = settings;
  clamped[kEqualizerEnabledIndex] = settings[kEqualizerEnabledIndex] != 0 ? 1 : 0;
  for (size_t i = kEqualizerPreampIndex; i < clamped.size(); ++i) {
    clamped[i] = std::clamp(settings[i], kEqualizerMinLevel, kEqualizerMaxLevel);
  }
  return clamped;
}

// A slider level in decibels: 31 is 0 dB, 0 is +20 dB and 63 is -20 dB, linear in between.
double LevelToDecibels(int32_t level);

// The Q28 gain of every subband: its band's level plus the preamp, at most +18 dB.
std::array<int32_t, kSubbandCount> ComputeSubbandGains(const EqualizerSettings& settings);

}  // namespace qv
