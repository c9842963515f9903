#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {

// Format tags of the RIFF "fmt " chunk that the player knows by name.
enum WaveFormatTag : uint16_t {
  kWaveFormatPcm = 0x0001,
  kWaveFormatMsAdpcm = 0x0002,
  kWaveFormatIeeeFloat = 0x0003,
  kWaveFormatALaw = 0x0006,
  kWaveFormatMuLaw = 0x0007,
  kWaveFormatImaAdpcm = 0x0011,
  kWaveFormatGsm610 = 0x0031,
  kWaveFormatMpeg = 0x0050,
  kWaveFormatMpegLayer3 = 0x0055,
  kWaveFormatExtensible = 0xFFFE,
};

// The fixed part of a "fmt " chunk body, 16 bytes, then whatever extra bytes follow.
struct WaveFormat {
  static constexpr size_t kFixedBytes = 16;

  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // Bytes after the fixed part: for most compressed formats a 16-bit size, then that many
  // codec-specific bytes; for WAVE_FORMAT_EXTENSIBLE the valid bits, channel mask and
  // sub-format GUID.
  std::vector<uint8_t> extra;

  // The format tag that really describes the samples: the first two bytes of the sub-format
  // GUID for WAVE_FORMAT_EXTENSIBLE, otherwise the format tag. 0 when the extensible part is
  // too short to say.
  uint16_t EffectiveTag() const;
};

// Reads a "fmt " chunk body (little-endian); nothing when it is shorter than the fixed part.
std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> body);

}  // namespace qv
