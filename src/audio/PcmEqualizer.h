#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/EngineTypes.h"

namespace qv {

// The ten-band equalizer for decoders without a subband stage (WAV, Ogg Vorbis, plug-ins
// that leave the equalizer to the player), shaped like the MP3 path so that a preset sounds
// alike on every format.
//
// MPEG audio's bands are groups of its 32 equal subbands (a 64th of the sample rate wide
// each): bands 1 to 6 one subband each, band 7 two, band 8 four, band 9 eight, band 10 the
// twelve highest. Here a low shelf serves band 1, peaking filters bands 2 to 9 and a high
// shelf band 10, at the same frequencies. Neighbouring filters add up, so the filter gains
// are solved together until the response at every band's centre is what the MP3 path gives
// there beyond its preamp: the band's level, limited so that band and preamp stay at most
// +18 dB. The engine applies the PCM preamp after this; bands at the neutral level are left
// to it.
class PcmEqualizer {
 public:
  static constexpr int kBandCount = kEqualizerBandCount;

  // The centre of every band in Hz at sampleRate.
  static std::array<double, kBandCount> BandCentres(int sampleRate);

  // Designs the filters for settings (the enabled flag is not looked at) in a stream of
  // sampleRate and channels. Keeps the filters' memory when only the settings change.
  void Configure(const EqualizerSettings& settings, int sampleRate, int channels);

  // True when every band is neutral: the samples are left as they are, bit for bit.
  bool IsNeutral() const { return neutral_; }
  // What the filters were last designed for.
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }

  // Forgets the filters' memory (after a seek or at a new run).
  void Reset();

  // Filters interleaved samples in place: 16- or 32-bit signed little-endian or 8-bit
  // unsigned.
  // Nothing happens while neutral or for other widths.
  void Process(uint8_t* bytes, uint32_t count, int bitsPerSample);

  // The designed response in dB at frequency hz (for tests and tools).
  double ResponseDecibels(double hz) const;

 private:
  struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  };
  struct State {
    double z1 = 0.0, z2 = 0.0;
  };

  double Filter(double sample, int channel);

  std::array<Biquad, kBandCount> filters_{};
  std::vector<State> states_;  // kBandCount per channel
  int sampleRate_ = 0;
  int channels_ = 0;
  bool neutral_ = true;
};

}  // namespace qv
