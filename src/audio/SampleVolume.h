#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/PcmFormat.h"
#include "audio/PcmSamples.h"

namespace qv {

// A device's own volume: left level in the low half, right in the high half.
inline constexpr uint32_t kChannelLevelUnity = 0xFFFF;
inline constexpr uint32_t kOwnVolumeUnity = 0xFFFFFFFF;
inline constexpr int32_t kUnsignedSampleCentre = 128;
inline constexpr unsigned kRightLevelShift = 16;

// The level that applies to one channel of an interleaved frame: a mono stream takes the left
// level; with more channels the even ones (left, front left, ...) take the left level and the
// odd ones the right.
inline uint32_t ChannelLevel(uint32_t volume, uint32_t channel, uint32_t channels) {
  const bool left = channels == 1 || channel % 2 == 0;
  return left ? (volume & kChannelLevelUnity) : (volume >> kRightLevelShift);
}

inline bool IsUnityFor(uint32_t volume, uint32_t channels) {
  return channels == 1 ? (volume & kChannelLevelUnity) == kChannelLevelUnity
                       : volume == kOwnVolumeUnity;
}

inline int32_t ScaleSample(int32_t sample, uint32_t level) {
  return static_cast<int32_t>(static_cast<int64_t>(sample) * level /
                              static_cast<int64_t>(kChannelLevelUnity));
}

// Scales interleaved signed samples, channel by channel.
template <typename Sample>
void ScaleSignedSamples(uint8_t* data, size_t bytes, uint32_t channels, uint32_t volume) {
  uint32_t channel = 0;
  TransformSamples<Sample>(data, static_cast<uint32_t>(bytes), [&](Sample sample) {
    const uint32_t level = ChannelLevel(volume, channel, channels);
    channel = channel + 1 == channels ? 0 : channel + 1;
    return static_cast<Sample>(ScaleSample(sample, level));
  });
}

// Scales the whole samples of an interleaved PCM buffer that starts on a frame boundary by the
// own volume: 8-bit samples are unsigned around 128, 16- and 32-bit ones signed little-endian.
// Other widths and a unity volume leave the buffer as it is.
inline void ApplyOwnVolume(uint8_t* data, size_t bytes, const PcmFormat& format, uint32_t volume) {
  const uint32_t channels = format.channels;
  if (channels == 0 || IsUnityFor(volume, channels)) {
    return;
  }
  if (format.bitsPerSample == 8) {
    for (size_t i = 0; i < bytes; ++i) {
      const uint32_t level = ChannelLevel(volume, static_cast<uint32_t>(i % channels), channels);
      const int32_t centred = static_cast<int32_t>(data[i]) - kUnsignedSampleCentre;
      data[i] = static_cast<uint8_t>(ScaleSample(centred, level) + kUnsignedSampleCentre);
    }
  } else if (format.bitsPerSample == kPcmBits16) {
    ScaleSignedSamples<int16_t>(data, bytes, channels, volume);
  } else if (format.bitsPerSample == kPcmBits32) {
    ScaleSignedSamples<int32_t>(data, bytes, channels, volume);
  }
}

}  // namespace qv
