#pragma once

#include <cstdint>

namespace qv {

// The PCM format an output device is opened with (format tag 1).
struct PcmFormat {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;

  uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * bitsPerSample / 8); }
  uint32_t AvgBytesPerSec() const { return sampleRate * BlockAlign(); }
  bool operator==(const PcmFormat&) const = default;
};

}  // namespace qv
