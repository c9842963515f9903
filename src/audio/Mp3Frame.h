#pragma once

#include <cstdint>
#include <optional>

namespace qv {

class FileReader;

// An MPEG audio frame header in its parsed form.
struct Mp3FrameHeader {
  int32_t mpegVersion = 0;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  int32_t layer = 0;        // 1 to 3
  int32_t channels = 0;     // 1 for single-channel mode, else 2
  int32_t sampleRate = 0;   // Hz
  int32_t bitrateKbps = 0;
  int32_t frameBytes = 0;  // padding included
  int32_t samplesPerFrame = 0;
};

// The version and layer a frame search must match.
struct Mp3StreamKind {
  int32_t mpegVersion = 0;
  int32_t layer = 0;
};

// Bytes of a frame header.
constexpr uint32_t kMp3HeaderBytes = 4;

// Parses the big-endian header word at bytes[0..3]. Free-format streams, reserved fields and
// zero table entries give nothing.
std::optional<Mp3FrameHeader> ParseFrameHeader(const uint8_t* bytes);

// A cheap test of bytes[0..2] for what could begin a frame header: sync bits, a layer, a
// bitrate index that is neither free nor invalid and a sample-rate index that is not reserved.
bool IsPlausibleHeaderStart(const uint8_t* bytes);

// The version and layer that byte 1 of a header announces.
Mp3StreamKind StreamKindOf(uint8_t secondByte);

// Searches from the reader's current position for a plausible header start (of the given
// version and layer when one is given). On a hit the reader is left at it and its absolute
// offset is returned; at the end of the file, or on a read error, FileReader::kNoPosition.
uint64_t FindFrameStart(FileReader& reader, std::optional<Mp3StreamKind> match);

}  // namespace qv
