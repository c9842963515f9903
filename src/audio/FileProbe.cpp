#include "audio/FileProbe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "audio/ByteOrder.h"
#include "audio/FileReader.h"
#include "audio/Mp3Frame.h"
#include "audio/Mp3Layout.h"

namespace qv {
namespace {

constexpr uint32_t kProbeBytes = 4096;
constexpr uint64_t kMaxLeadingZeros = 1 << 20;
constexpr uint32_t kMinProbeBytes = 4;

constexpr uint32_t kRiffFormOffset = 8;
constexpr uint32_t kFirstChunkOffset = 12;
constexpr uint32_t kFirstChunkEnd = 16;
constexpr uint32_t kFormatTagOffset = 20;
constexpr uint32_t kFormatTagMinCount = 21;
constexpr uint16_t kFormatTagMpegLayer3 = 0x55;
constexpr uint16_t kFormatTagMpeg = 0x50;

bool HasText(const uint8_t* bytes, const char* text) {
  return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

bool IsRiffMpeg(const uint8_t* bytes, uint32_t count) {
  if (HasText(bytes + kRiffFormOffset, "RMP3")) {
    return true;
  }
  if (!HasText(bytes + kRiffFormOffset, "WAVE") || count < kFirstChunkEnd ||
      !HasText(bytes + kFirstChunkOffset, "fmt ") || count < kFormatTagMinCount) {
    return false;
  }
  // With exactly 21 bytes read the tag's high byte is the zero the buffer was filled with.
  const uint16_t tag = ReadLe16(bytes + kFormatTagOffset);
  return tag == kFormatTagMpegLayer3 || tag == kFormatTagMpeg;
}

// Where a run of zero bytes at the start of the file ends (some rippers and cut downloads
// leave one); searched up to kMaxLeadingZeros.
uint64_t LeadingZerosEnd(FileReader& reader) {
  std::array<uint8_t, kProbeBytes> block{};
  for (uint64_t at = 0; at < kMaxLeadingZeros;) {
    uint32_t count = 0;
    if (reader.Seek(static_cast<int64_t>(at), FileReader::FromBeginning) != at ||
        !reader.Read(block.data(), kProbeBytes, count) || count == 0) {
      return at;
    }
    const auto* nonZero =
        std::find_if(block.begin(), block.begin() + count, [](uint8_t byte) { return byte != 0; });
    if (nonZero != block.begin() + count) {
      return at + static_cast<uint64_t>(nonZero - block.begin());
    }
    at += count;
  }
  return kMaxLeadingZeros;
}

}  // namespace

bool IsMpegAudioFile(const std::u16string& path) {
  FileReader reader;
  if (!reader.Open(path)) {
    return false;
  }
  // Zero-filled, so fixed-offset tests past a short read see zeros, never stale bytes.
  std::array<uint8_t, kProbeBytes> bytes{};
  uint32_t count = 0;
  if (!reader.Read(bytes.data(), kProbeBytes, count) || count < kMinProbeBytes) {
    return false;
  }
  if (HasText(bytes.data(), "ID3")) {
    return true;
  }
  if (HasText(bytes.data(), "RIFF")) {
    return IsRiffMpeg(bytes.data(), count);
  }
  // Behind leading zeros the frames are looked for in the 4096 bytes after them.
  uint64_t start = 0;
  if (bytes[0] == 0) {
    start = LeadingZerosEnd(reader);
    bytes.fill(0);
    if (reader.Seek(static_cast<int64_t>(start), FileReader::FromBeginning) != start ||
        !reader.Read(bytes.data(), kProbeBytes, count) || count < kMinProbeBytes) {
      return false;
    }
    if (HasText(bytes.data(), "ID3")) {
      return true;
    }
  }
  // A file of a single frame fills the bytes up to its trailing tags exactly.
  const uint64_t audioEnd = TrailingTagsStart(reader);
  const bool dataEnds = start + count >= audioEnd;
  if (dataEnds) {
    count = static_cast<uint32_t>(audioEnd > start ? audioEnd - start : 0);
  }
  return FindConfirmedFrame(bytes.data(), count, dataEnds).has_value();
}

}  // namespace qv
