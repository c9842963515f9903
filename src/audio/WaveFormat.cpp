/*
 * Decodes a "fmt " chunk body into its fields and finds the tag that applies, looking into the
 * extra bytes when the format is extensible.
 */
#include "audio/WaveFormat.h"

#include "audio/ByteOrder.h"

namespace qv {
namespace {

// cbSize (2), valid bits (2), channel mask (4), then the GUID whose first two bytes are the tag.
constexpr size_t kExtensibleSubFormatOffset = 8;

}  // namespace

uint16_t WaveFormat::EffectiveTag() const {
  if (formatTag != kWaveFormatExtensible) {
    return formatTag;
  }
  // The tag takes bytes 8 and 9 of extra, so fewer than 10 bytes cannot hold it.
  if (extra.size() < kExtensibleSubFormatOffset + 2) {
    return 0;
  }
  return ReadLe16(extra.data() + kExtensibleSubFormatOffset);
}

std::optional<WaveFormat> ParseWaveFormat(std::span<const uint8_t> body) {
  if (body.size() < WaveFormat::kFixedBytes) {
    return std::nullopt;
  }
  WaveFormat format;
  format.formatTag = ReadLe16(&body[0]);
  format.channels = ReadLe16(&body[2]);
  format.samplesPerSec = ReadLe32(&body[4]);
  format.avgBytesPerSec = ReadLe32(&body[8]);
  format.blockAlign = ReadLe16(&body[12]);
  format.bitsPerSample = ReadLe16(&body[14]);
  // A 16-byte body leaves extra empty.
  format.extra.assign(body.begin() + WaveFormat::kFixedBytes, body.end());
  return format;
}

}  // namespace qv
