#include "audio/Mp3Layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FileReader.h"

namespace qv {
namespace {

// ID3v2: "ID3", version (2), flags (1), synchsafe size (4); a footer of 10 bytes may follow.
constexpr uint32_t kId3v2HeaderBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
constexpr size_t kId3v2FlagsOffset = 5;
constexpr size_t kId3v2SizeOffset = 6;
// Tags in a row at the start of a file are skipped up to this many.
constexpr int kMaxLeadingTags = 16;

// ID3v1 is the last 128 bytes, starting with "TAG".
constexpr uint64_t kId3v1Bytes = 128;
// APEv2 ends with a 32-byte footer: "APETAGEX", version, the size of items and footer, the
// item count and flags (bit 31: a 32-byte header precedes the items).
constexpr uint64_t kApeFooterBytes = 32;
constexpr size_t kApeSizeOffset = 12;
constexpr size_t kApeFlagsOffset = 20;
constexpr uint32_t kApeHasHeader = 0x80000000u;
// Lyrics3 v2 ends with six digits of its size and "LYRICS200".
constexpr uint64_t kLyricsEndBytes = 9;
constexpr uint64_t kLyricsSizeDigits = 6;
// Trailing tags may be stacked; each pass removes one.
constexpr int kMaxTrailingTags = 8;

// The first frame is looked for in blocks that overlap by more than the longest frame, so a
// frame confirmed by the header behind it is not missed at a block's end.
constexpr uint32_t kScanBlockBytes = 65536;
constexpr uint32_t kScanOverlapBytes = 8200;

// Frame-count headers: "Xing" or "Info" behind the side information (flags, then the frame
// count when flag 1 is set); "VBRI" 32 bytes behind the header, its count 14 bytes in.
constexpr uint32_t kCountHeaderBytes = 64;
constexpr uint32_t kXingFlagsOffset = 4;
constexpr uint32_t kXingFramesOffset = 8;
constexpr uint32_t kXingHasFrames = 1;
constexpr uint32_t kVbriOffset = 36;
constexpr uint32_t kVbriFramesOffset = 14;

// The mean frame length is measured in this many blocks of this size.
constexpr int kMeanSamples = 5;
constexpr uint32_t kMeanBlockBytes = 16384;

uint32_t ReadSynchsafe(const uint8_t* p) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 7) | (p[i] & 0x7Fu);
  }
  return value;
}

bool HasText(const uint8_t* bytes, const char* text) {
  return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// The size of the tag ending at `end`, or 0 when none does.
uint64_t Id3v1Before(FileReader& reader, uint64_t end) {
  uint8_t id[3];
  return end >= kId3v1Bytes && reader.ReadAt(end - kId3v1Bytes, id, sizeof id) && HasText(id, "TAG")
             ? kId3v1Bytes
             : 0;
}

uint64_t ApeBefore(FileReader& reader, uint64_t end) {
  uint8_t footer[kApeFooterBytes];
  if (end < kApeFooterBytes || !reader.ReadAt(end - kApeFooterBytes, footer, sizeof footer) ||
      !HasText(footer, "APETAGEX")) {
    return 0;
  }
  const uint64_t size = ReadLe32(footer + kApeSizeOffset);
  const bool header = (ReadLe32(footer + kApeFlagsOffset) & kApeHasHeader) != 0;
  const uint64_t whole = size + (header ? kApeFooterBytes : 0);
  return size >= kApeFooterBytes && whole <= end ? whole : 0;
}

uint64_t LyricsBefore(FileReader& reader, uint64_t end) {
  uint8_t tail[kLyricsSizeDigits + kLyricsEndBytes];
  if (end < sizeof tail || !reader.ReadAt(end - sizeof tail, tail, sizeof tail) ||
      !HasText(tail + kLyricsSizeDigits, "LYRICS200")) {
    return 0;
  }
  uint64_t size = 0;
  for (uint64_t i = 0; i < kLyricsSizeDigits; ++i) {
    if (tail[i] < '0' || tail[i] > '9') {
      return 0;
    }
    size = size * 10 + (tail[i] - '0');
  }
  const uint64_t whole = size + sizeof tail;
  return whole <= end ? whole : 0;
}

// The first confirmed frame at or after `from`, before `end`.
std::optional<ConfirmedFrame> FindFirstFrame(FileReader& reader, uint64_t from, uint64_t end) {
  std::vector<uint8_t> block(kScanBlockBytes);
  for (uint64_t at = from; at + kMp3HeaderBytes <= end;) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(block.size(), end - at));
    if (!reader.ReadAt(at, block.data(), count)) {
      return std::nullopt;
    }
    const bool reachesEnd = at + count == end;
    if (auto found = FindConfirmedFrame(block.data(), count, reachesEnd && at == from)) {
      found->offset += static_cast<size_t>(at - from);
      return found;
    }
    if (reachesEnd) {
      break;
    }
    at += count - kScanOverlapBytes;
  }
  return std::nullopt;
}

// Whether audioBytes can hold `frames` frames of the stream: between the shortest and the
// longest frame each, give or take one frame.
bool CountFits(uint64_t frames, uint64_t audioBytes, const Mp3FrameHeader& first) {
  const auto shortest = static_cast<uint64_t>(first.freeFormat ? first.frameBytes - first.padding
                                                               : MinFrameBytes(first));
  const auto longest = static_cast<uint64_t>(first.freeFormat ? first.frameBytes + first.padding + 1
                                                              : MaxFrameBytes(first));
  return frames > 0 && (frames - 1) * shortest <= audioBytes &&
         audioBytes <= (frames + 1) * longest;
}

void ReadFrameCount(FileReader& reader, Mp3Layout& layout) {
  uint8_t bytes[kCountHeaderBytes] = {};
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(
      {kCountHeaderBytes, layout.AudioBytes(), static_cast<uint64_t>(layout.first.frameBytes)}));
  if (!reader.ReadAt(layout.audioStart, bytes, count)) {
    return;
  }
  std::optional<uint32_t> frames;
  const uint32_t xing = kMp3HeaderBytes + SideInfoBytes(layout.first);
  if (xing + kXingFramesOffset + 4 <= count &&
      (HasText(bytes + xing, "Xing") || HasText(bytes + xing, "Info")) &&
      (ReadBe32(bytes + xing + kXingFlagsOffset) & kXingHasFrames) != 0) {
    frames = ReadBe32(bytes + xing + kXingFramesOffset);
  } else if (kVbriOffset + kVbriFramesOffset + 4 <= count && HasText(bytes + kVbriOffset, "VBRI")) {
    frames = ReadBe32(bytes + kVbriOffset + kVbriFramesOffset);
    layout.vbri = true;
  }
  if (frames && CountFits(*frames, layout.AudioBytes(), layout.first)) {
    layout.frameCount = frames;
  }
}

}  // namespace

uint64_t LeadingTagsEnd(FileReader& reader) {
  const uint64_t fileSize = reader.Size();
  uint64_t end = 0;
  for (int tag = 0; tag < kMaxLeadingTags; ++tag) {
    uint8_t header[kId3v2HeaderBytes];
    if (!reader.ReadAt(end, header, sizeof header) || !HasText(header, "ID3")) {
      break;
    }
    const bool footer = (header[kId3v2FlagsOffset] & kId3v2FooterFlag) != 0;
    const uint64_t next = end + kId3v2HeaderBytes + ReadSynchsafe(header + kId3v2SizeOffset) +
                          (footer ? kId3v2HeaderBytes : 0);
    if (next > fileSize) {
      break;
    }
    end = next;
  }
  return end;
}

uint64_t TrailingTagsStart(FileReader& reader) {
  uint64_t end = reader.Size();
  for (int tag = 0; tag < kMaxTrailingTags; ++tag) {
    uint64_t size = Id3v1Before(reader, end);
    if (size == 0) {
      size = ApeBefore(reader, end);
    }
    if (size == 0) {
      size = LyricsBefore(reader, end);
    }
    if (size == 0) {
      break;
    }
    end -= size;
  }
  return end;
}

std::optional<Mp3Layout> ReadMp3Layout(FileReader& reader) {
  Mp3Layout layout;
  layout.audioEnd = TrailingTagsStart(reader);
  const uint64_t from = std::min(LeadingTagsEnd(reader), layout.audioEnd);
  const auto first = FindFirstFrame(reader, from, layout.audioEnd);
  if (!first) {
    return std::nullopt;
  }
  layout.audioStart = from + first->offset;
  layout.first = first->header;
  layout.singleFrame =
      layout.audioStart + static_cast<uint64_t>(layout.first.frameBytes) >= layout.audioEnd;
  ReadFrameCount(reader, layout);
  return layout;
}

double MeanFrameBytes(FileReader& reader, const Mp3Layout& layout) {
  const Mp3FrameHeader& first = layout.first;
  if (first.freeFormat) {
    return first.frameBytes;
  }
  std::vector<uint8_t> block(kMeanBlockBytes);
  uint64_t frames = 0;
  uint64_t bytes = 0;
  bool constant = true;
  for (int sample = 0; sample < kMeanSamples; ++sample) {
    const uint64_t at = layout.audioStart + layout.AudioBytes() * sample / kMeanSamples;
    const auto count =
        static_cast<uint32_t>(std::min<uint64_t>(block.size(), layout.audioEnd - at));
    if (!reader.ReadAt(at, block.data(), count)) {
      continue;
    }
    const auto found = FindConfirmedFrame(block.data(), count, false);
    if (!found || !found->header.Agrees(first)) {
      continue;
    }
    for (size_t offset = found->offset; offset + kMp3HeaderBytes <= count;) {
      const auto header = ParseFrameHeader(block.data() + offset);
      if (!header || !header->Agrees(first) || offset + header->frameBytes > count) {
        break;
      }
      ++frames;
      bytes += static_cast<uint64_t>(header->frameBytes);
      constant = constant && header->bitrateKbps == first.bitrateKbps;
      offset += static_cast<size_t>(header->frameBytes);
    }
  }
  if (frames == 0) {
    return first.frameBytes;
  }
  return constant ? ExactFrameBytes(first)
                  : static_cast<double>(bytes) / static_cast<double>(frames);
}

}  // namespace qv
