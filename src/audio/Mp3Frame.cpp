#include "audio/Mp3Frame.h"

#include <array>
#include <cstring>

#include "audio/FileReader.h"

namespace qv {
namespace {

constexpr uint32_t kSyncMask = 0xFFE00000u;
constexpr int kVersionShift = 19;
constexpr int kLayerShift = 17;
constexpr int kBitrateShift = 12;
constexpr int kRateShift = 10;
constexpr int kPaddingShift = 9;
constexpr int kModeShift = 6;
constexpr uint32_t kTwoBits = 3;
constexpr uint32_t kFourBits = 15;
constexpr uint32_t kVersionMpeg1Bits = 3;
constexpr uint32_t kVersionMpeg2Bits = 2;
constexpr uint32_t kReservedLayerBits = 0;
constexpr uint32_t kFreeFormatIndex = 0;
constexpr uint32_t kBadBitrateIndex = 15;
constexpr uint32_t kReservedRateIndex = 3;
constexpr uint32_t kSingleChannelMode = 3;
constexpr int32_t kLayerFromBits = 4;

constexpr int32_t kMpeg1 = 1;
constexpr int32_t kMpeg2 = 2;
constexpr int32_t kMpeg25 = 3;
constexpr int32_t kLayer1 = 1;
constexpr int32_t kLayer3 = 3;

// Frame length factors: layer I counts 4-byte slots, the others bytes.
constexpr int32_t kLayer1SlotFactor = 12000;
constexpr int32_t kLayer1SlotBytes = 4;
constexpr int32_t kLowRateLayer3Factor = 72000;
constexpr int32_t kFullFactor = 144000;
constexpr int32_t kLayer1Samples = 384;
constexpr int32_t kLowRateLayer3Samples = 576;
constexpr int32_t kFullSamples = 1152;

using BitrateRow = std::array<int32_t, 16>;
constexpr BitrateRow kMpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                     256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitrateRow kMpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                     128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitrateRow kMpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitrateRow kMpeg2Layer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                     128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitrateRow kMpeg2Layer23 = {0,  8,  16, 24,  32,  40,  48,  56,
                                      64, 80, 96, 112, 128, 144, 160, 0};

using RateRow = std::array<int32_t, 4>;
constexpr RateRow kMpeg1Rates = {44100, 48000, 32000, 0};
constexpr RateRow kMpeg2Rates = {22050, 24000, 16000, 0};
constexpr RateRow kMpeg25Rates = {11025, 12000, 8000, 0};

// Plausibility limits on bytes 1 and 2 of a header.
constexpr uint8_t kSyncByte = 0xFF;
constexpr uint8_t kMinSecondByte = 0xE0;
constexpr uint8_t kLayerBitsOfSecondByte = 0x06;
constexpr uint8_t kMinThirdByte = 0x10;
constexpr uint8_t kMaxThirdByte = 0xF0;
constexpr uint8_t kRateBitsOfThirdByte = 0x0C;

constexpr uint32_t kSearchWindowBytes = 512;
// Bytes carried into the next window, so a header across the boundary is still seen.
constexpr uint32_t kCarriedBytes = kMp3HeaderBytes - 1;

int32_t VersionFromBits(uint32_t bits) {
  if (bits == kVersionMpeg1Bits) {
    return kMpeg1;
  }
  return bits == kVersionMpeg2Bits ? kMpeg2 : kMpeg25;
}

const BitrateRow& BitratesFor(int32_t version, int32_t layer) {
  if (version == kMpeg1) {
    return layer == kLayer1 ? kMpeg1Layer1 : (layer == kLayer3 ? kMpeg1Layer3 : kMpeg1Layer2);
  }
  return layer == kLayer1 ? kMpeg2Layer1 : kMpeg2Layer23;
}

const RateRow& RatesFor(int32_t version) {
  if (version == kMpeg1) {
    return kMpeg1Rates;
  }
  return version == kMpeg2 ? kMpeg2Rates : kMpeg25Rates;
}

void SetFrameLength(Mp3FrameHeader& header, int32_t padding) {
  const int32_t bitrate = header.bitrateKbps;
  const int32_t rate = header.sampleRate;
  if (header.layer == kLayer1) {
    header.frameBytes = (kLayer1SlotFactor * bitrate / rate + padding) * kLayer1SlotBytes;
    header.samplesPerFrame = kLayer1Samples;
  } else if (header.layer == kLayer3 && header.mpegVersion != kMpeg1) {
    header.frameBytes = kLowRateLayer3Factor * bitrate / rate + padding;
    header.samplesPerFrame = kLowRateLayer3Samples;
  } else {
    header.frameBytes = kFullFactor * bitrate / rate + padding;
    header.samplesPerFrame = kFullSamples;
  }
}

bool MatchesKind(const uint8_t* bytes, const std::optional<Mp3StreamKind>& match) {
  if (!IsPlausibleHeaderStart(bytes)) {
    return false;
  }
  if (!match) {
    return true;
  }
  const Mp3StreamKind kind = StreamKindOf(bytes[1]);
  return kind.mpegVersion == match->mpegVersion && kind.layer == match->layer;
}

}  // namespace

std::optional<Mp3FrameHeader> ParseFrameHeader(const uint8_t* bytes) {
  const uint32_t word = (static_cast<uint32_t>(bytes[0]) << 24) |
                        (static_cast<uint32_t>(bytes[1]) << 16) |
                        (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  const uint32_t layerBits = (word >> kLayerShift) & kTwoBits;
  const uint32_t bitrateIndex = (word >> kBitrateShift) & kFourBits;
  const uint32_t rateIndex = (word >> kRateShift) & kTwoBits;
  if ((word & kSyncMask) != kSyncMask || layerBits == kReservedLayerBits ||
      bitrateIndex == kFreeFormatIndex || bitrateIndex == kBadBitrateIndex ||
      rateIndex == kReservedRateIndex) {
    return std::nullopt;
  }
  Mp3FrameHeader header;
  header.mpegVersion = VersionFromBits((word >> kVersionShift) & kTwoBits);
  header.layer = kLayerFromBits - static_cast<int32_t>(layerBits);
  header.channels = ((word >> kModeShift) & kTwoBits) == kSingleChannelMode ? 1 : 2;
  header.sampleRate = RatesFor(header.mpegVersion)[rateIndex];
  header.bitrateKbps = BitratesFor(header.mpegVersion, header.layer)[bitrateIndex];
  if (header.sampleRate == 0 || header.bitrateKbps == 0) {
    return std::nullopt;
  }
  SetFrameLength(header, static_cast<int32_t>((word >> kPaddingShift) & 1));
  return header;
}

bool IsPlausibleHeaderStart(const uint8_t* bytes) {
  return bytes[0] == kSyncByte && bytes[1] >= kMinSecondByte &&
         (bytes[1] & kLayerBitsOfSecondByte) != 0 && bytes[2] < kMaxThirdByte &&
         (bytes[2] & kRateBitsOfThirdByte) != kRateBitsOfThirdByte && bytes[2] >= kMinThirdByte;
}

Mp3StreamKind StreamKindOf(uint8_t secondByte) {
  constexpr int kByteVersionShift = kVersionShift - 16;
  constexpr int kByteLayerShift = kLayerShift - 16;
  return Mp3StreamKind{
      VersionFromBits((secondByte >> kByteVersionShift) & kTwoBits),
      kLayerFromBits - static_cast<int32_t>((secondByte >> kByteLayerShift) & kTwoBits)};
}

uint64_t FindFrameStart(FileReader& reader, std::optional<Mp3StreamKind> match) {
  uint64_t windowStart = reader.Seek(0, FileReader::FromCurrent);
  if (windowStart == FileReader::kNoPosition) {
    return FileReader::kNoPosition;
  }
  std::array<uint8_t, kSearchWindowBytes> window{};
  uint32_t filled = 0;
  for (;;) {
    uint32_t got = 0;
    if (!reader.Read(window.data() + filled, kSearchWindowBytes - filled, got) || got == 0) {
      return FileReader::kNoPosition;
    }
    filled += got;
    // Only offsets with a whole header in the window are tested; the rest are carried over.
    for (uint32_t i = 0; i + kMp3HeaderBytes <= filled; ++i) {
      if (MatchesKind(window.data() + i, match)) {
        const uint64_t hit = windowStart + i;
        return reader.Seek(static_cast<int64_t>(hit), FileReader::FromBeginning) == hit
                   ? hit
                   : FileReader::kNoPosition;
      }
    }
    const uint32_t kept = filled < kCarriedBytes ? filled : kCarriedBytes;
    std::memmove(window.data(), window.data() + filled - kept, kept);
    windowStart += filled - kept;
    filled = kept;
  }
}

}  // namespace qv
