/*
 * Turns equalizer levels into a chain of ten second-order filters and runs interleaved PCM through
 * it. Configure converts the levels to a target in decibels per band, solves for filter gains
 * whose combined response meets those targets at the band centres, and stores the normalised
 * coefficients. Process then sends each sample through the whole chain, using filter memory kept
 * separately for each channel and band. Configure has to come before Process, since it sizes that
 * memory and decides whether filtering is skipped altogether.
 */
#include "audio/PcmEqualizer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "audio/Equalizer.h"
#include "audio/PcmSamples.h"

namespace qv {
namespace {

// A subband of MPEG audio is a 64th of the sample rate wide.
constexpr double kSubbandsPerRate = 64.0;
// Each band's centre and width in subbands (see kSubbandToBand): bands 1 to 6 one subband
// each, band 7 subbands 6 and 7, band 8 8 to 11, band 9 12 to 19, band 10 20 to 31.
constexpr std::array<double, PcmEqualizer::kBandCount> kCentreSubbands = {
    0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 7.0, 10.0, 16.0, 26.0};
constexpr std::array<double, PcmEqualizer::kBandCount> kWidthSubbands = {1.0, 1.0, 1.0, 1.0, 1.0,
                                                                         1.0, 2.0, 4.0, 8.0, 12.0};
// The shelves turn over at the band's inner edge.
constexpr double kLowShelfEdgeSubbands = 1.0;
constexpr double kHighShelfEdgeSubbands = 20.0;
constexpr int kLowShelf = 0;
constexpr int kHighShelf = PcmEqualizer::kBandCount - 1;

constexpr double kMaxBandDecibels = 18.0;  // the MP3 path's limit for band plus preamp
constexpr double kMaxFilterDecibels = 24.0;
// Gain at which a filter's effect is measured while its own gain is within 1 dB of zero.
constexpr double kProbeDecibels = 6.0;
constexpr double kNeutralDecibels = 1e-9;
constexpr double kGoodEnoughDecibels = 0.01;
constexpr int kSolveRounds = 8;
constexpr double kDecibelsPerAmplitudeDecade = 20.0;
constexpr double kDecibelsPerGainDecade = 40.0;
// Keeps the filters' memory away from denormal numbers in silence; far below one LSB.
constexpr double kAntiDenormal = 1e-18;
constexpr int32_t kSilence8 = 128;
constexpr double kMax8 = 127.0;
constexpr double kMin8 = -128.0;
constexpr double k8To16 = 256.0;

using Matrix = std::array<std::array<double, PcmEqualizer::kBandCount>, PcmEqualizer::kBandCount>;
using Vector = std::array<double, PcmEqualizer::kBandCount>;

// Not yet divided by a0; Configure does that before the values reach the sample loop.
struct Coefficients {
  double b0, b1, b2, a0, a1, a2;
};

// The audio-EQ-cookbook filters (shelf slope 1).
Coefficients Peaking(double hz, double q, double decibels, int rate) {
  // The divisor is 40 because a is the square root of the amplitude gain: +12 dB gives a of about
  // 1.995, and the peak reaches a squared, about 3.98 times.
  const double a = std::pow(10.0, decibels / kDecibelsPerGainDecade);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  return {1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a};
}

Coefficients Shelf(double hz, double decibels, int rate, bool high) {
  const double a = std::pow(10.0, decibels / kDecibelsPerGainDecade);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = std::cos(w);
  const double beta = 2.0 * std::sqrt(a) * std::sin(w) / 2.0 * std::numbers::sqrt2;
  // Flipping s reverses the sign of the cosine terms, so one set of formulas serves both shelves.
  // At 0 dB a is 1, numerator and denominator become equal, and either shelf is flat.
  const double s = high ? -1.0 : 1.0;  // the high shelf mirrors the low one
  return {a * ((a + 1) - s * (a - 1) * c + beta), s * 2 * a * ((a - 1) - s * (a + 1) * c),
          a * ((a + 1) - s * (a - 1) * c - beta), (a + 1) + s * (a - 1) * c + beta,
          -s * 2 * ((a - 1) + s * (a + 1) * c),   (a + 1) + s * (a - 1) * c - beta};
}

// Frequencies scale with the sample rate. At 44100 Hz a subband is about 689 Hz, so the low shelf
// turns at 689 Hz, the high shelf at about 13781 Hz, and band 8 peaks at about 6891 Hz with a q of
// 10 / 4 = 2.5.
Coefficients Design(int band, double decibels, int rate) {
  const double unit = rate / kSubbandsPerRate;
  if (band == kLowShelf) {
    return Shelf(kLowShelfEdgeSubbands * unit, decibels, rate, false);
  }
  if (band == kHighShelf) {
    return Shelf(kHighShelfEdgeSubbands * unit, decibels, rate, true);
  }
  const double q = kCentreSubbands[band] / kWidthSubbands[band];
  return Peaking(kCentreSubbands[band] * unit, q, decibels, rate);
}

// Evaluates the transfer function on the unit circle at hz. Being a ratio, it gives the same
// result for raw coefficients and for ones divided by a0.
double ResponseOf(const Coefficients& f, double hz, int rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (f.a0 + f.a1 * z1 + f.a2 * z2);
  return kDecibelsPerAmplitudeDecade * std::log10(std::abs(h));
}

// Solves m x = v by Gaussian elimination with partial pivoting; false when m is singular.
bool Solve(Matrix m, Vector v, Vector& x) {
  // m and v are copies, so elimination can overwrite them; x is written only once every pivot has
  // passed the singularity test.
  const int n = PcmEqualizer::kBandCount;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row) {
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) {
        pivot = row;
      }
    }
    if (std::abs(m[pivot][col]) < 1e-12) {
      return false;
    }
    std::swap(m[col], m[pivot]);
    std::swap(v[col], v[pivot]);
    for (int row = col + 1; row < n; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (int k = col; k < n; ++k) {
        m[row][k] -= factor * m[col][k];
      }
      v[row] -= factor * v[col];
    }
  }
  // Back substitution runs from the last row up, because each row needs the unknowns to its right
  // already solved.
  for (int row = n - 1; row >= 0; --row) {
    double sum = v[row];
    for (int k = row + 1; k < n; ++k) {
      sum -= m[row][k] * x[k];
    }
    x[row] = sum / m[row][row];
  }
  return true;
}

// What the MP3 path does to each moved band beyond its preamp: the band's level, limited so
// that band and preamp together stay at most +18 dB. A band at the neutral level is left to
// the preamp alone, as it always was for these formats.
Vector TargetDecibels(const EqualizerSettings& settings) {
  const double preamp = LevelToDecibels(settings[kEqualizerPreampIndex]);
  Vector target{};
  for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
    const int32_t level = settings[kEqualizerFirstBandIndex + band];
    if (level != kEqualizerNeutralLevel) {
      // With a preamp of +10 dB and a band at +12 dB, the sum of 22 is cut to 18 and the filters
      // are asked for 8 dB.
      target[band] = std::min(LevelToDecibels(level) + preamp, kMaxBandDecibels) - preamp;
    }
  }
  return target;
}

// The filter gains whose summed response at the band centres is target.
Vector SolveGains(const Vector& target, int rate) {
  // Starts from the targets themselves and corrects them in rounds, because each filter also lifts
  // or lowers its neighbours' centres and its response is not quite proportional to its gain.
  const auto centres = PcmEqualizer::BandCentres(rate);
  Vector gains = target;
  for (int round = 0; round < kSolveRounds; ++round) {
    Matrix slope{};
    Vector error = target;
    for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
      // A filter at 0 dB has no response to measure and would make the slope 0 / 0. A gain of 0.4
      // is therefore probed at 6 dB, while a gain of -9 is probed at -9.
      const double probe = std::abs(gains[band]) > 1.0 ? gains[band] : kProbeDecibels;
      const Coefficients atProbe = Design(band, probe, rate);
      const Coefficients atGain = Design(band, gains[band], rate);
      for (int at = 0; at < PcmEqualizer::kBandCount; ++at) {
        // Rows are the centres where the response is measured, columns the filters causing it, so
        // solving against the error yields one correction per filter.
        slope[at][band] = ResponseOf(atProbe, centres[at], rate) / probe;
        error[at] -= ResponseOf(atGain, centres[at], rate);
      }
    }
    if (std::all_of(error.begin(), error.end(),
                    [](double e) { return std::abs(e) < kGoodEnoughDecibels; })) {
      break;
    }
    Vector step{};
    // If no unique correction exists, the gains reached so far are used.
    if (!Solve(slope, error, step)) {
      break;
    }
    for (int band = 0; band < PcmEqualizer::kBandCount; ++band) {
      // The bound keeps neighbouring filters from fighting each other with extreme gains; a target
      // that would need more is only approached.
      gains[band] = std::clamp(gains[band] + step[band], -kMaxFilterDecibels, kMaxFilterDecibels);
    }
  }
  return gains;
}

}  // namespace

std::array<double, PcmEqualizer::kBandCount> PcmEqualizer::BandCentres(int sampleRate) {
  std::array<double, kBandCount> centres{};
  for (int band = 0; band < kBandCount; ++band) {
    centres[band] = kCentreSubbands[band] * sampleRate / kSubbandsPerRate;
  }
  return centres;
}

void PcmEqualizer::Configure(const EqualizerSettings& settings, int sampleRate, int channels) {
  const Vector target = TargetDecibels(settings);
  // Judged by the targets, not the levels, so a moved band whose limit leaves it 0 dB counts as
  // neutral too.
  neutral_ = std::all_of(target.begin(), target.end(),
                         [](double t) { return std::abs(t) < kNeutralDecibels; });
  if (sampleRate != sampleRate_ || channels != channels_) {
    sampleRate_ = sampleRate;
    channels_ = channels;
    // Old memory belongs to another rate or channel layout, so it is replaced by zeros. This
    // happens even when neutral, so the size already fits if a later call only changes the
    // settings.
    states_.assign(static_cast<size_t>(std::max(channels, 0)) * kBandCount, State{});
  }
  if (neutral_ || sampleRate <= 0) {
    neutral_ = true;
    return;
  }
  const Vector gains = SolveGains(target, sampleRate);
  for (int band = 0; band < kBandCount; ++band) {
    const Coefficients c = Design(band, gains[band], sampleRate);
    // Dividing by a0 here makes it 1, which saves Filter a division per sample and band.
    filters_[band] = Biquad{c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0};
  }
}

void PcmEqualizer::Reset() {
  std::fill(states_.begin(), states_.end(), State{});
}

double PcmEqualizer::Filter(double sample, int channel) {
  // Each channel owns a consecutive run of kBandCount states, so channel 1 starts at index 10;
  // channel must be below channels_.
  State* state = &states_[static_cast<size_t>(channel) * kBandCount];
  double x = sample + kAntiDenormal;
  for (int band = 0; band < kBandCount; ++band) {
    const Biquad& f = filters_[band];
    State& s = state[band];
    const double y = f.b0 * x + s.z1;
    // z1 has to be updated first, as it takes in the z2 left by the previous sample.
    s.z1 = f.b1 * x - f.a1 * y + s.z2;
    s.z2 = f.b2 * x - f.a2 * y;
    x = y;
  }
  return x;
}

void PcmEqualizer::Process(uint8_t* bytes, uint32_t count, int bitsPerSample) {
  if (neutral_ || channels_ <= 0) {
    return;
  }
  // Counting restarts at the first channel on every call, so a block must begin on a frame
  // boundary or samples would meet another channel's memory.
  int channel = 0;
  if (bitsPerSample == kPcmBits16) {
    TransformSamples<int16_t>(bytes, count, [this, &channel](int16_t sample) {
      // Bands work in double without clipping in between; only the final result is rounded and
      // held at full scale.
      const int16_t out = RoundSaturate<int16_t>(Filter(sample, channel));
      channel = channel + 1 == channels_ ? 0 : channel + 1;
      return out;
    });
  } else if (bitsPerSample == kPcmBits32) {
    TransformSamples<int32_t>(bytes, count, [this, &channel](int32_t sample) {
      const int32_t out = RoundSaturate<int32_t>(Filter(sample, channel));
      channel = channel + 1 == channels_ ? 0 : channel + 1;
      return out;
    });
  } else if (bitsPerSample == 8) {
    for (uint32_t i = 0; i < count; ++i) {
      // Filtered at 16-bit scale, so the filters' memory keeps its precision.
      const double in = (bytes[i] - kSilence8) * k8To16;
      // Byte 192 enters as 64 * 256 = 16384 and, if unchanged by the filters, returns as 64 and
      // then 192. Clamping before the offset is added keeps the result within 0 to 255.
      const double out = std::clamp(std::round(Filter(in, channel) / k8To16), kMin8, kMax8);
      bytes[i] = static_cast<uint8_t>(static_cast<int32_t>(out) + kSilence8);
      channel = channel + 1 == channels_ ? 0 : channel + 1;
    }
  }
}

double PcmEqualizer::ResponseDecibels(double hz) const {
  // While neutral, filters_ may still hold an earlier design, so it must not be consulted.
  if (neutral_ || sampleRate_ <= 0) {
    return 0.0;
  }
  double sum = 0.0;
  for (const Biquad& f : filters_) {
    // The filters run in series, so their gains multiply and their decibels add.
    sum += ResponseOf(Coefficients{f.b0, f.b1, f.b2, 1.0, f.a1, f.a2}, hz, sampleRate_);
  }
  return sum;
}

}  // namespace qv
