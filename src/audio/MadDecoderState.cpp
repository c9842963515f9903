#include "audio/MadDecoderState.h"

#include <algorithm>
#include <limits>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

constexpr uint32_t kBytesPerPcm16Sample = 2;

// Conversion of 28-fractional-bit samples to 16 bits.
constexpr int64_t kPcmRounding = 1 << 12;
constexpr int64_t kMadMinSample = -0x10000000;
constexpr int64_t kMadMaxSample = 0x0FFFFFFF;
constexpr int kPcm16Shift = 13;

// Equalizer product: a Q12 gain times a Q16 sample gives a Q28 sample again.
constexpr int64_t kGainRounding = 0x8000;
constexpr int kGainShift = 16;
constexpr int64_t kSampleRounding = 2048;
constexpr int kSampleShift = 12;

constexpr int kLayer1TimeSlots = 12;
constexpr int kLowRateLayer3TimeSlots = 18;
constexpr int kFullTimeSlots = 36;

int TimeSlotsOf(const mad_header& header) {
  if (header.layer == MAD_LAYER_I) {
    return kLayer1TimeSlots;
  }
  const bool lowRate = (header.flags & (MAD_FLAG_LSF_EXT | MAD_FLAG_MPEG_2_5_EXT)) != 0;
  return header.layer == MAD_LAYER_III && lowRate ? kLowRateLayer3TimeSlots : kFullTimeSlots;
}

int ChannelsOf(const mad_header& header) {
  return header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
}

// The product is worked out in 64 bits and saturated: a subband sample far beyond full scale
// (corrupt data) must not wrap around into a loud click of the opposite sign.
mad_fixed_t ScaleSubbandSample(int64_t roundedGain, mad_fixed_t sample) {
  const int64_t product =
      roundedGain * ((static_cast<int64_t>(sample) + kSampleRounding) >> kSampleShift);
  return static_cast<mad_fixed_t>(std::clamp<int64_t>(
      product, std::numeric_limits<mad_fixed_t>::min(), std::numeric_limits<mad_fixed_t>::max()));
}

}  // namespace

int16_t MadSampleToPcm16(mad_fixed_t sample) {
  const int64_t rounded = static_cast<int64_t>(sample) + kPcmRounding;
  return static_cast<int16_t>(std::clamp(rounded, kMadMinSample, kMadMaxSample) >> kPcm16Shift);
}

MadDecoderState::MadDecoderState() {
  mad_stream_init(&stream_);
  mad_frame_init(&frame_);
  mad_synth_init(&synth_);
  for (auto& gain : gains_) {
    gain.store(kUnitySubbandGain);
  }
}

MadDecoderState::~MadDecoderState() {
  mad_synth_finish(&synth_);
  mad_frame_finish(&frame_);
  mad_stream_finish(&stream_);
}

void MadDecoderState::SetEqualizer(const EqualizerSettings& settings) {
  const auto gains = ComputeSubbandGains(settings);
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    gains_[subband].store(gains[subband]);
  }
  enabled_.store(settings[kEqualizerEnabledIndex] != 0);
}

MadResult MadDecoderState::Decode(const uint8_t* input, uint32_t length, uint8_t* output,
                                  uint32_t capacity, uint32_t& bytesUsed, uint32_t& bytesProduced) {
  bytesUsed = 0;
  bytesProduced = 0;
  if (undelivered_ > 0) {
    bytesProduced = Deliver(output, capacity);
    if (undelivered_ > 0) {
      return MadResult::OutputFull;
    }
    if (length == 0) {
      return MadResult::FrameDone;
    }
    output += bytesProduced;
    capacity -= bytesProduced;
  }
  if (length == 0) {
    return MadResult::NeedInput;  // libmad refuses an empty buffer as an unusable stream
  }
  mad_stream_buffer(&stream_, input, length);
  if (mad_frame_decode(&frame_, &stream_) != 0) {
    if (stream_.error == MAD_ERROR_BUFLEN) {
      return MadResult::NeedInput;
    }
    return MAD_RECOVERABLE(stream_.error) ? MadResult::Recoverable : MadResult::Unrecoverable;
  }
  if (enabled_.load()) {
    ApplyEqualizer();
  }
  mad_synth_frame(&synth_, &frame_);
  delivered_ = 0;
  undelivered_ = synth_.pcm.length;
  bytesUsed = static_cast<uint32_t>(stream_.next_frame - input);
  bytesProduced += Deliver(output, capacity);
  return undelivered_ > 0 ? MadResult::OutputFull : MadResult::FrameDone;
}

void MadDecoderState::ApplyEqualizer() {
  // One load per subband and frame; a change from the other thread shows from the next frame
  // on, or part-way through this one.
  std::array<int32_t, kSubbandCount> gains{};
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    gains[subband] = gains_[subband].load();
  }
  const int channels = ChannelsOf(frame_.header);
  const int slots = TimeSlotsOf(frame_.header);
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    // The product drops the low 12 bits of the sample, which would change the output by a
    // few steps even at 0 dB; a subband at exactly unity gain is left as libmad made it.
    if (gains[subband] == kUnitySubbandGain) {
      continue;
    }
    const int64_t roundedGain =
        (static_cast<int64_t>(gains[subband]) + kGainRounding) >> kGainShift;
    for (int channel = 0; channel < channels; ++channel) {
      for (int slot = 0; slot < slots; ++slot) {
        mad_fixed_t& sample = frame_.sbsample[channel][slot][subband];
        sample = ScaleSubbandSample(roundedGain, sample);
      }
    }
  }
}

uint32_t MadDecoderState::Deliver(uint8_t* output, uint32_t capacity) {
  const uint32_t channels = synth_.pcm.channels;
  const uint32_t frameBytes = kBytesPerPcm16Sample * channels;
  const uint32_t count = std::min(undelivered_, capacity / frameBytes);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t channel = 0; channel < channels; ++channel) {
      const int16_t pcm = MadSampleToPcm16(synth_.pcm.samples[channel][delivered_ + i]);
      WriteLe16(output, static_cast<uint16_t>(pcm));
      output += kBytesPerPcm16Sample;
    }
  }
  delivered_ += count;
  undelivered_ -= count;
  return count * frameBytes;
}

}  // namespace qv
