#include "audio/FileProbe.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "audio/ByteOrder.h"
#include "audio/FileReader.h"
#include "audio/Mp3Frame.h"

namespace qv {
namespace {

constexpr uint32_t kProbeBytes = 4096;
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

// Two headers in a row that agree: a frame at i and the next one right behind it.
bool HasAgreeingFramePair(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i + kMinProbeBytes < count; ++i) {
    const auto first = ParseFrameHeader(bytes + i);
    if (!first) {
      continue;
    }
    const uint64_t next = static_cast<uint64_t>(i) + static_cast<uint64_t>(first->frameBytes);
    if (next + kMp3HeaderBytes > count) {
      continue;
    }
    const auto second = ParseFrameHeader(bytes + next);
    if (second && second->mpegVersion == first->mpegVersion && second->layer == first->layer &&
        second->sampleRate == first->sampleRate) {
      return true;
    }
  }
  return false;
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
  return HasAgreeingFramePair(bytes.data(), count);
}

}  // namespace qv
