#pragma once

#include <array>
#include <cstdint>

#include "audio/EngineTypes.h"

namespace qv {

// MPEG audio splits the spectrum into 32 subbands of equal width (689 Hz each at 44100 Hz).
constexpr int kSubbandCount = 32;

// Q28 fixed point, as libmad's samples: 0x10000000 is a gain of 1.0.
constexpr int32_t kUnitySubbandGain = 0x10000000;

// The equalizer band (0 to 9) each subband follows, lowest frequencies first: the low bands
// get one subband each, the high bands ever wider ranges.
constexpr std::array<int, kSubbandCount> kSubbandToBand = {
    0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// A slider level in decibels: 31 is 0 dB, 0 is +20 dB and 63 is -20 dB, linear in between.
double LevelToDecibels(int32_t level);

// The Q28 gain of every subband: its band's level plus the preamp, at most +18 dB.
std::array<int32_t, kSubbandCount> ComputeSubbandGains(const EqualizerSettings& settings);

}  // namespace qv
