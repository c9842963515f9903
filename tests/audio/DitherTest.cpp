#include "audio/Dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

constexpr double kStep = 65536.0;  // one 16-bit step in 32-bit units
constexpr int kSamples = 200000;
// With this many samples the mean of the output is known to well within these.
constexpr double kMeanTolerance = 0.01;
constexpr double kVarianceTolerance = 0.01;
// Triangular dither of +-1 step and rounding give an error whose power is a quarter of a
// step squared whatever the signal: 1/12 of rounding plus 1/6 of the dither.
constexpr double kTpdfErrorVariance = 0.25;

int32_t Steps(double steps) {
  return static_cast<int32_t>(std::llround(steps * kStep));
}

// A constant 32-bit sample reduced many times: every result lies in [lowest, highest]; where
// the value is inside full scale, the results average to the exact value and their error has
// the power of TPDF dither, the same for every value.
struct ReduceCase {
  const char* name;
  int32_t sample;
  int16_t lowest;
  int16_t highest;
  bool insideFullScale;
};

void PrintTo(const ReduceCase& c, std::ostream* out) {
  *out << c.name;
}

class DitherReduce : public testing::TestWithParam<ReduceCase> {};

TEST_P(DitherReduce, StaysNearTheValueAndAveragesToIt) {
  const ReduceCase& c = GetParam();
  TpdfDither dither;
  const double exact = c.sample / kStep;
  double sum = 0;
  double squares = 0;
  std::set<int16_t> seen;
  for (int i = 0; i < kSamples; ++i) {
    const int16_t out = dither.Reduce(c.sample);
    ASSERT_GE(out, c.lowest);
    ASSERT_LE(out, c.highest);
    seen.insert(out);
    const double error = out - exact;
    sum += error;
    squares += error * error;
  }
  if (!c.insideFullScale) {
    return;
  }
  const double mean = sum / kSamples;
  EXPECT_NEAR(mean, 0.0, kMeanTolerance);
  EXPECT_NEAR(squares / kSamples - mean * mean, kTpdfErrorVariance, kVarianceTolerance);
  // Dither present: an exact value is not simply kept, nor a value between steps rounded.
  EXPECT_GE(seen.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DitherReduce,
    testing::Values(ReduceCase{"silence", 0, -1, 1, true},
                    ReduceCase{"exact_step", Steps(1000), 999, 1001, true},
                    ReduceCase{"exact_negative_step", Steps(-1000), -1001, -999, true},
                    ReduceCase{"quarter_above_a_step", Steps(1000.25), 999, 1001, true},
                    ReduceCase{"half_between_steps", Steps(1000.5), 1000, 1001, true},
                    ReduceCase{"three_quarters_below", Steps(-1000.75), -1002, -1000, true},
                    ReduceCase{"smallest_32_bit_step", 1, -1, 1, true},
                    ReduceCase{"full_scale_positive", std::numeric_limits<int32_t>::max(), 32767,
                               32767, false},
                    ReduceCase{"full_scale_negative", std::numeric_limits<int32_t>::min(), -32768,
                               -32767, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A slow ramp through many steps: the dithered output follows it, its error never reaching
// 1.5 steps and averaging to nothing, where plain rounding would leave an error that follows
// the signal.
TEST(DitherTest, ErrorIsNoiseThatAveragesOutOnARamp) {
  TpdfDither dither;
  double sum = 0;
  std::set<long> errorsInQuarterSteps;
  for (int i = 0; i < kSamples; ++i) {
    const int32_t sample = -Steps(50) + i * 37;
    const double error = dither.Reduce(sample) - sample / kStep;
    ASSERT_LT(std::abs(error), 1.5) << i;
    sum += error;
    errorsInQuarterSteps.insert(std::lround(error * 4));
  }
  EXPECT_NEAR(sum / kSamples, 0.0, kMeanTolerance);
  EXPECT_GE(errorsInQuarterSteps.size(), 10u);
}

// Bytes of 32-bit samples become bytes of 16-bit ones from the start of the same buffer, a
// part of a sample at the end left out; each stream's reducer has its own noise, so the same
// seed gives the same output however streams are interleaved.
TEST(DitherTest, ReducesABufferInPlaceWithTheStreamsOwnNoise) {
  const std::vector<int32_t> samples = {Steps(1.25), Steps(-7.5), 0, Steps(300), -1, 123456789};
  std::vector<uint8_t> bytes(samples.size() * 4 + 3, 0xAB);
  for (size_t i = 0; i < samples.size(); ++i) {
    WriteLe32(&bytes[4 * i], static_cast<uint32_t>(samples[i]));
  }
  TpdfDither stream;
  TpdfDither same;
  TpdfDither other;

  const uint32_t made = stream.ReduceInPlace(bytes.data(), static_cast<uint32_t>(bytes.size()));

  ASSERT_EQ(made, samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    other.Reduce(samples[i]);  // another stream in between changes nothing
    EXPECT_EQ(static_cast<int16_t>(ReadLe16(&bytes[2 * i])), same.Reduce(samples[i])) << i;
  }
}

}  // namespace
}  // namespace qv
