/*
 * Checks how slider levels become decibels and then fixed-point subband gains. AllAt and WithBand
 * build the settings that ComputeSubbandGains turns into one gain per subband, and the tests
 * compare these as exact integers. Unity is 0x10000000, which leaves 28 bits for the fraction.
 */
#include "audio/Equalizer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv {
namespace {

EqualizerSettings AllAt(int32_t level) {
  EqualizerSettings settings;
  settings.fill(level);
  // Has to follow the fill, which writes the level into this entry too.
  settings[kEqualizerEnabledIndex] = 1;
  return settings;
}

EqualizerSettings WithBand(int band, int32_t level, int32_t preamp = kEqualizerNeutralLevel) {
  EqualizerSettings settings = AllAt(kEqualizerNeutralLevel);
  settings[kEqualizerPreampIndex] = preamp;
  settings[kEqualizerFirstBandIndex + band] = level;
  return settings;
}

// Each level takes off 40/63 dB, starting from +20 at level 0. Level 31 is a case of its own: the
// formula would give about 0.32 dB there, not 0.
TEST(LevelToDecibelsTest, MapsSliderLevels) {
  EXPECT_EQ(LevelToDecibels(31), 0.0);
  EXPECT_DOUBLE_EQ(LevelToDecibels(0), 20.0);
  EXPECT_DOUBLE_EQ(LevelToDecibels(63), -20.0);
  EXPECT_DOUBLE_EQ(LevelToDecibels(30), 20.0 - 30 * 40.0 / 63.0);
  EXPECT_DOUBLE_EQ(LevelToDecibels(32), 20.0 - 32 * 40.0 / 63.0);
}

TEST(SubbandGainsTest, NeutralLevelsGiveExactUnity) {
  for (const int32_t gain : ComputeSubbandGains(AllAt(kEqualizerNeutralLevel))) {
    EXPECT_EQ(gain, 0x10000000);
  }
}

// Band and preamp decibels are summed first: 63 with 63 is -40 dB, a hundredth of unity, while 63
// with 0 cancels to unity.
TEST(SubbandGainsTest, KnownLevelsGiveKnownGains) {
  struct Case {
    int32_t level;
    int32_t preamp;
    int32_t gain;
  };
  // +20 dB is limited to +18 dB; -20 dB is a tenth.
  for (const Case& c : {Case{0, 31, 2132258619}, Case{63, 31, 26843546}, Case{31, 0, 2132258619},
                        Case{0, 0, 2132258619}, Case{63, 63, 2684355}, Case{63, 0, 0x10000000}}) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " preamp " << c.preamp);
    EXPECT_EQ(ComputeSubbandGains(WithBand(0, c.level, c.preamp))[0], c.gain);
  }
}

// Ten times unity, which is +20 dB, would not fit in int32_t; +18 dB, about 7.94 times, still
// does.
TEST(SubbandGainsTest, LimitsTheBoostToEighteenDecibels) {
  // Preamp 0 and band 0 add up to 40 dB; far-out levels must not overflow either.
  for (const int32_t level : {0, -1000, INT32_MIN}) {
    EXPECT_EQ(ComputeSubbandGains(WithBand(0, level, 0))[0], 2132258619) << level;
  }
  EXPECT_EQ(ComputeSubbandGains(WithBand(0, INT32_MAX))[0], 0);
}

TEST(SubbandGainsTest, EachSubbandFollowsItsBand) {
  // Give band b a level of its own; every subband must carry the gain of its mapped band.
  for (int band = 0; band < kEqualizerBandCount; ++band) {
    const auto gains = ComputeSubbandGains(WithBand(band, 63));
    for (int subband = 0; subband < kSubbandCount; ++subband) {
      const int32_t expected = kSubbandToBand[subband] == band ? 26843546 : 0x10000000;
      EXPECT_EQ(gains[subband], expected) << "band " << band << " subband " << subband;
    }
  }
}

TEST(SubbandGainsTest, MapSpreadsTheUpperBandsWider) {
  int counts[kEqualizerBandCount] = {};
  for (const int band : kSubbandToBand) {
    ++counts[band];
  }
  // These add up to 32. With the order checked below, bands 0 to 5 own subbands 0 to 5 and band 9
  // the last twelve.
  const int expected[kEqualizerBandCount] = {1, 1, 1, 1, 1, 1, 2, 4, 8, 12};
  for (int band = 0; band < kEqualizerBandCount; ++band) {
    EXPECT_EQ(counts[band], expected[band]) << band;
  }
  for (int subband = 1; subband < kSubbandCount; ++subband) {
    EXPECT_GE(kSubbandToBand[subband], kSubbandToBand[subband - 1]);
  }
}

}  // namespace
}  // namespace qv
