/*
 * Turns the four bytes of an MPEG audio header into an Mp3FrameHeader and finds where in a block
 * of bytes a frame really starts. All header reading goes through Parse, which checks the bit
 * fields, looks up the tables and works out the frame length. Sync bits also turn up by chance
 * inside audio data, so FindConfirmedFrame accepts a header only when its surroundings back it up.
 * Free-format headers carry no length, so theirs is measured as the distance to the next matching
 * header. Nothing is kept between calls; each result depends on the arguments alone.
 */
#include "audio/Mp3Frame.h"

#include <algorithm>
#include <array>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

// The eleven sync bits, used both as the mask and as the value expected under it.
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
// Entries 0 and 15 of each bitrate table are 0 and the ones between rise, so 1 and 14 pick the
// lowest and highest real bitrate.
constexpr size_t kMinBitrateIndex = 1;
constexpr size_t kMaxBitrateIndex = 14;

// Side information in front of a "Xing" header, by version and channel count.
constexpr uint32_t kMpeg1StereoSideInfo = 32;
constexpr uint32_t kMpeg1MonoSideInfo = 17;
constexpr uint32_t kLowRateStereoSideInfo = 17;
constexpr uint32_t kLowRateMonoSideInfo = 9;
// The layer bits count downwards: 3 is layer I, 2 is layer II and 1 is layer III.
constexpr int32_t kLayerFromBits = 4;
// The lengths between which the next header of a free-format stream is looked for: a header
// and the shortest side information, up to the longest frame any free bitrate gives.
constexpr size_t kMinFreeFormatFrameBytes = 16;
// The scan overlap in Mp3Layout.cpp (8200 bytes) is larger than this plus a header, so raising
// this means raising that too.
constexpr size_t kMaxFreeFormatFrameBytes = 8192;

constexpr int32_t kMpeg1 = 1;
constexpr int32_t kMpeg2 = 2;
constexpr int32_t kMpeg25 = 3;
constexpr int32_t kLayer1 = 1;
constexpr int32_t kLayer3 = 3;

// Frame length factors: layer I counts 4-byte slots, the others bytes.
constexpr int32_t kLayer1SlotFactor = 12000;
constexpr int32_t kLayer1SlotBytes = 4;
// Each byte factor is samples per frame / 8 x 1000, such as 1152 / 8 x 1000 = 144000, so it must
// stay in step with the sample counts below.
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

bool IsLowRateLayer3(const Mp3FrameHeader& header) {
  return header.layer == kLayer3 && header.mpegVersion != kMpeg1;
}

// Bytes of a frame at bitrate kbit/s, without its padding.
int32_t UnpaddedFrameBytes(const Mp3FrameHeader& header, int32_t bitrate) {
  const int32_t rate = header.sampleRate;
  if (header.layer == kLayer1) {
    // The division comes before the multiplication by 4 so that the length is a whole number of
    // slots: 384 kbit/s at 44100 Hz gives 104 slots, 416 bytes, not 417.
    return kLayer1SlotFactor * bitrate / rate * kLayer1SlotBytes;
  }
  return (IsLowRateLayer3(header) ? kLowRateLayer3Factor : kFullFactor) * bitrate / rate;
}

int32_t SamplesPerFrame(const Mp3FrameHeader& header) {
  if (header.layer == kLayer1) {
    return kLayer1Samples;
  }
  return IsLowRateLayer3(header) ? kLowRateLayer3Samples : kFullSamples;
}

// Reads four bytes unchecked, so the caller must make sure they exist. For example, FF FB 90 00
// gives MPEG-1, layer III, bitrate index 9 (128 kbit/s), 44100 Hz, two channels and 144000 x 128 /
// 44100 = 417 bytes.
std::optional<Mp3FrameHeader> Parse(const uint8_t* bytes, bool allowFreeFormat) {
  const uint32_t word = ReadBe32(bytes);
  const uint32_t layerBits = (word >> kLayerShift) & kTwoBits;
  const uint32_t bitrateIndex = (word >> kBitrateShift) & kFourBits;
  const uint32_t rateIndex = (word >> kRateShift) & kTwoBits;
  if ((word & kSyncMask) != kSyncMask || layerBits == kReservedLayerBits ||
      (bitrateIndex == kFreeFormatIndex && !allowFreeFormat) || bitrateIndex == kBadBitrateIndex ||
      rateIndex == kReservedRateIndex) {
    return std::nullopt;
  }
  Mp3FrameHeader header;
  header.mpegVersion = VersionFromBits((word >> kVersionShift) & kTwoBits);
  header.layer = kLayerFromBits - static_cast<int32_t>(layerBits);
  header.channels = ((word >> kModeShift) & kTwoBits) == kSingleChannelMode ? 1 : 2;
  header.sampleRate = RatesFor(header.mpegVersion)[rateIndex];
  header.freeFormat = bitrateIndex == kFreeFormatIndex;
  header.bitrateKbps = BitratesFor(header.mpegVersion, header.layer)[bitrateIndex];
  // A zero rate must not get past here, because the frame length below divides by it.
  if (header.sampleRate == 0 || (header.bitrateKbps == 0 && !header.freeFormat)) {
    return std::nullopt;
  }
  const int32_t paddingSlot = header.layer == kLayer1 ? kLayer1SlotBytes : 1;
  header.padding = static_cast<int32_t>((word >> kPaddingShift) & 1) * paddingSlot;
  // Version, layer, sample rate and padding have to be set by now, since the sample count and the
  // frame length are derived from them.
  header.samplesPerFrame = SamplesPerFrame(header);
  if (!header.freeFormat) {
    header.frameBytes = UnpaddedFrameBytes(header, header.bitrateKbps) + header.padding;
  }
  return header;
}

// Where a free-format frame that starts at `at` ends: the next header of the same stream
// between the shortest and the longest frame length; 0 when there is none.
size_t NextFreeFormatHeader(const uint8_t* bytes, size_t count, size_t at,
                            const Mp3FrameHeader& header) {
  // Limits the search so that a whole header still fits inside both the data and the longest frame
  // length.
  const size_t last = std::min(count, at + kMaxFreeFormatFrameBytes);
  for (size_t next = at + kMinFreeFormatFrameBytes; next + kMp3HeaderBytes <= last; ++next) {
    const auto candidate = Parse(bytes + next, true);
    // Every byte position is tried here, so the channel count is compared as well, which Agrees
    // leaves out, to cut down on chance matches.
    if (candidate && candidate->freeFormat && candidate->Agrees(header) &&
        candidate->channels == header.channels) {
      return next;
    }
  }
  return 0;
}

// A free-format frame at `at` is confirmed by the next header of its stream, and by a third
// one a frame length (give or take the padding slot) behind that when the bytes reach it.
std::optional<Mp3FrameHeader> ConfirmFreeFormat(const uint8_t* bytes, size_t count, size_t at,
                                                Mp3FrameHeader header) {
  const size_t next = NextFreeFormatHeader(bytes, count, at, header);
  if (next == 0) {
    return std::nullopt;
  }
  // The measured length includes this frame's padding, which BitrateForFrameBytes takes off again,
  // so it is stored together with the header's own padding value.
  header.frameBytes = static_cast<int32_t>(next - at);
  header.bitrateKbps = BitrateForFrameBytes(header, header.frameBytes);
  const size_t slot = header.layer == kLayer1 ? kLayer1SlotBytes : 1;
  // The length without padding, since the next frame may be padded differently. If the next header
  // is 418 bytes away and this layer III frame is padded, length is 417 and the third header is
  // tried at 417 and 418 bytes behind the second.
  const size_t length = next - at - static_cast<size_t>(header.padding);
  // Too few bytes for both positions of a third header: two matching headers have to do.
  if (next + length + slot + kMp3HeaderBytes > count) {
    return header;
  }
  for (size_t third = next + length; third <= next + length + slot; third += slot) {
    const auto candidate = Parse(bytes + third, true);
    if (candidate && candidate->freeFormat && candidate->Agrees(header)) {
      return header;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ConfirmedFrame> FindConfirmedFrame(const uint8_t* bytes, size_t count,
                                                 bool dataEnds) {
  // Moves on by one byte after every rejected candidate, not by its frame length, because a false
  // header's length could jump over the real frame.
  for (size_t at = 0; at + kMp3HeaderBytes <= count; ++at) {
    const auto header = Parse(bytes + at, true);
    if (!header) {
      continue;
    }
    if (header->freeFormat) {
      if (const auto measured = ConfirmFreeFormat(bytes, count, at, *header)) {
        return ConfirmedFrame{at, *measured};
      }
      continue;
    }
    const size_t next = at + static_cast<size_t>(header->frameBytes);
    if (next + kMp3HeaderBytes <= count) {
      // A free-format header is refused here, as it cannot continue a stream whose bitrate is
      // written.
      const auto following = Parse(bytes + next, false);
      if (following && following->Agrees(*header)) {
        return ConfirmedFrame{at, *header};
      }
    } else if (at == 0 && dataEnds && next == count) {
      return ConfirmedFrame{at, *header};  // a file of one frame
    }
  }
  return std::nullopt;
}

std::optional<Mp3FrameHeader> ParseFrameHeader(const uint8_t* bytes) {
  return Parse(bytes, false);
}

std::optional<Mp3FrameHeader> ParseAnyFrameHeader(const uint8_t* bytes) {
  return Parse(bytes, true);
}

// The sums are 64-bit because 8192 bytes x 8 x 48000 Hz already exceeds an int32_t. The result is
// rounded down, and samplesPerFrame must not be 0.
int32_t BitrateForFrameBytes(const Mp3FrameHeader& header, int32_t frameBytes) {
  // A frame holds bitrate x 1000 / 8 x samples per frame / rate bytes, padding aside.
  constexpr int64_t kBitsPerByte = 8;
  constexpr int64_t kBitsPerKilobit = 1000;
  const int64_t bytes = std::max(frameBytes - header.padding, 0);
  return static_cast<int32_t>(bytes * kBitsPerByte * header.sampleRate /
                              (int64_t{header.samplesPerFrame} * kBitsPerKilobit));
}

// At 128 kbit/s and 44100 Hz an MPEG-1 layer III frame averages about 417.96 bytes, while single
// frames have 417 or 418. Needs a nonzero sampleRate.
double ExactFrameBytes(const Mp3FrameHeader& header) {
  constexpr double kBytesPerKilobit = 1000.0 / 8.0;
  return header.bitrateKbps * kBytesPerKilobit * header.samplesPerFrame / header.sampleRate;
}

uint32_t SideInfoBytes(const Mp3FrameHeader& header) {
  const bool mono = header.channels == 1;
  if (header.mpegVersion == kMpeg1) {
    return mono ? kMpeg1MonoSideInfo : kMpeg1StereoSideInfo;
  }
  return mono ? kLowRateMonoSideInfo : kLowRateStereoSideInfo;
}

// Leaves padding out, so it is a true lower bound: 104 bytes for MPEG-1 layer III at 44100 Hz.
int32_t MinFrameBytes(const Mp3FrameHeader& header) {
  return UnpaddedFrameBytes(header,
                            BitratesFor(header.mpegVersion, header.layer)[kMinBitrateIndex]);
}

// Adds the padding slot to the highest bitrate's length, so a padded frame still fits: 1044 + 1
// bytes for MPEG-1 layer III at 44100 Hz.
int32_t MaxFrameBytes(const Mp3FrameHeader& header) {
  const int32_t paddingSlot = header.layer == kLayer1 ? kLayer1SlotBytes : 1;
  return UnpaddedFrameBytes(header,
                            BitratesFor(header.mpegVersion, header.layer)[kMaxBitrateIndex]) +
         paddingSlot;
}

}  // namespace qv
