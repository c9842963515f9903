/*
 * Checks that a preamp level maps to a gain in 256ths and that ApplyPreampGain multiplies
 * little-endian PCM by that gain in place. The tests lay samples out as raw bytes, scale them,
 * then read them back and compare with values worked out by hand. Products are expected to round
 * down and to saturate at the limits of the sample width. Bytes that form no whole sample, and the
 * 12-bit and 24-bit widths, must come back unchanged. The tests share no state, so they can run in
 * any order.
 */
#include "audio/Preamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

// The cast to uint16_t keeps the bit pattern of negative samples, so -1 becomes the bytes FF FF.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    WriteLe16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  }
  return bytes;
}

// Counts in samples from the start of the buffer, not in bytes, and does no bounds check: index 1
// reads bytes 2 and 3.
int16_t Sample16(const std::vector<uint8_t>& bytes, size_t index) {
  return static_cast<int16_t>(ReadLe16(&bytes[2 * index]));
}

TEST(PreampTest, GainForLevel) {
  struct Case {
    int32_t level;
    int32_t gain;
  };
  // A gain of 256 means times one, so level 0 is ten times (2560 / 256) and level 62 about a
  // tenth. Higher levels are quieter.
  for (const Case c : {Case{0, 2560}, Case{31, 256}, Case{62, 25}, Case{63, 23}}) {
    EXPECT_EQ(PreampGainForLevel(c.level), c.gain) << "level " << c.level;
  }
  EXPECT_EQ(PreampGainForLevel(31), kUnityPreampGain);
}

TEST(PreampTest, Scales16BitSamplesWithSaturation) {
  struct Case {
    int16_t in;
    int32_t gain;
    int16_t out;
  };
  // The pair 3276 and 3277 brackets the limit at ten times: 32760 still fits, 32770 saturates to
  // 32767. The last row gives 32767 x 23 / 256 = 2943.9, cut to 2943.
  const Case cases[] = {
      {20000, 2560, 32767},  {-20000, 2560, -32768}, {1000, 2560, 10000},
      {-1000, 2560, -10000}, {3276, 2560, 32760},    {3277, 2560, 32767},
      {1000, 25, 97},        {-1000, 25, -98},  // the shift rounds toward minus infinity
      {-32768, 256, -32768}, {32767, 23, 2943},
  };
  for (const auto& c : cases) {
    auto bytes = Samples16({c.in});
    ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, c.gain);
    EXPECT_EQ(Sample16(bytes, 0), c.out) << c.in << " x " << c.gain << "/256";
  }
}

// Slots hold thousands of samples at any byte offset: a long run that starts on an odd
// address and ends with an odd byte scales every sample as a single one would be, and leaves
// the bytes around it alone.
TEST(PreampTest, ScalesLongUnalignedRunsSampleBySample) {
  struct Case {
    int16_t in;
    int32_t gain;
    int16_t out;
  };
  const Case cases[] = {
      {20000, 2560, 32767}, {-20000, 2560, -32768}, {-1000, 25, -98}, {1000, 512, 2000}};
  // 53 samples are no multiple of 16, so a loop working on blocks of 16 would also have to handle
  // a remainder of 5.
  constexpr size_t kSamples = 3 * 16 + 5;
  constexpr uint8_t kGuard = 0x5A;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = {kGuard};
    const auto run = Samples16(std::vector<int16_t>(kSamples, c.in));
    bytes.insert(bytes.end(), run.begin(), run.end());
    bytes.push_back(kGuard);
    // The length is 107 bytes: 53 samples plus the rear guard, which thus serves as the odd last
    // byte inside the run. The front guard lies just before the pointer.
    ApplyPreampGain(bytes.data() + 1, static_cast<uint32_t>(run.size() + 1), 16, c.gain);
    EXPECT_EQ(bytes.front(), kGuard);
    EXPECT_EQ(bytes.back(), kGuard);
    for (size_t i = 0; i < kSamples; ++i) {
      // The front guard shifts each sample to an odd offset, which Sample16 cannot address.
      const auto sample = static_cast<int16_t>(ReadLe16(&bytes[1 + 2 * i]));
      ASSERT_EQ(sample, c.out) << c.in << " x " << c.gain << "/256, sample " << i;
    }
  }
}

TEST(PreampTest, TreatsEverySampleOfABlockAlike) {
  // Interleaved left/right samples: both channels get the same gain.
  auto bytes = Samples16({100, -100, 20000, -20000, 0});
  ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, 512);
  const std::vector<int16_t> expected = {200, -200, 32767, -32768, 0};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Sample16(bytes, i), expected[i]) << "sample " << i;
  }
}

TEST(PreampTest, OddTrailingByteOf16BitBlockIsLeftAlone) {
  auto bytes = Samples16({1000, 1000});
  bytes.push_back(0x10);
  ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, 512);
  EXPECT_EQ(Sample16(bytes, 0), 2000);
  EXPECT_EQ(Sample16(bytes, 1), 2000);
  EXPECT_EQ(bytes[4], 0x10);
}

TEST(PreampTest, UnityGainLeavesBytesEqual) {
  const auto original = Samples16({0, 1, -1, 32767, -32768, 12345, -12345});
  auto bytes = original;
  ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), 16, kUnityPreampGain);
  EXPECT_EQ(bytes, original);

  const std::vector<uint8_t> original8 = {0, 1, 127, 128, 129, 254, 255};
  auto bytes8 = original8;
  ApplyPreampGain(bytes8.data(), static_cast<uint32_t>(bytes8.size()), 8, kUnityPreampGain);
  EXPECT_EQ(bytes8, original8);
}

// Silence is 128 here, so the code must subtract it, scale, and add it back: 140 gives 12 x 10 +
// 128 = 248, while 141 gives 258 and saturates to 255.
TEST(PreampTest, Scales8BitSamplesAroundTheirMidpoint) {
  struct Case {
    uint8_t in;
    int32_t gain;
    uint8_t out;
  };
  // {100, 25}: -28 x 25 / 256 = -2.7, floored to -3.
  const Case cases[] = {
      {128, 2560, 128}, {140, 2560, 248}, {141, 2560, 255}, {255, 2560, 255},
      {116, 2560, 8},   {115, 2560, 0},   {0, 2560, 0},     {255, 25, 140},
      {100, 25, 125},   {0, 512, 0},      {200, 512, 255},
  };
  for (const auto& c : cases) {
    uint8_t sample = c.in;
    ApplyPreampGain(&sample, 1, 8, c.gain);
    EXPECT_EQ(sample, c.out) << int{c.in} << " x " << c.gain << "/256";
  }
}

// 32-bit samples (sources wider than 16 bits) scale as 16-bit ones do, at their own full
// scale; a part of a sample at the end is left alone.
TEST(PreampTest, Scales32BitSamplesWithSaturation) {
  struct Case {
    int32_t in;
    int32_t gain;
    int32_t out;
  };
  // Most products leave the 32-bit range before the division by 256, so they need a wider
  // intermediate. 0x40000000 doubled is 2^31, just one above INT32_MAX.
  const Case cases[] = {
      {300000000, 2560, INT32_MAX},
      {-300000000, 2560, INT32_MIN},
      {65536000, 2560, 655360000},
      {-65536000, 2560, -655360000},
      {1000, 25, 97},
      {-1000, 25, -98},  // the shift rounds toward minus infinity
      {INT32_MIN, 256, INT32_MIN},
      {INT32_MAX, 23, 192937983},
      {0x40000000, 512, INT32_MAX},
      {0x12345678, 256, 0x12345678},
  };
  for (const auto& c : cases) {
    // Seven bytes hold one whole sample and three left over, which must keep their filler value.
    std::vector<uint8_t> bytes(7, 0x5A);
    WriteLe32(bytes.data(), static_cast<uint32_t>(c.in));
    ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), 32, c.gain);
    EXPECT_EQ(static_cast<int32_t>(ReadLe32(bytes.data())), c.out) << c.in << " x " << c.gain;
    EXPECT_EQ(bytes[4], 0x5A);
    EXPECT_EQ(bytes[6], 0x5A);
  }
}

TEST(PreampTest, OtherSampleWidthsAreNotTouched) {
  const std::vector<uint8_t> original = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  for (int bits : {12, 24}) {
    auto bytes = original;
    // Ten times is a gain that would visibly change these bytes if they were scaled at some other
    // width.
    ApplyPreampGain(bytes.data(), static_cast<uint32_t>(bytes.size()), bits, 2560);
    EXPECT_EQ(bytes, original) << bits << " bits";
  }
}

}  // namespace
}  // namespace qv
