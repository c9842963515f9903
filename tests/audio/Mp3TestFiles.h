#pragma once

// Byte images of MPEG audio frames for the probe, frame and decoder tests: a header followed
// by a zero body, which decodes as silence.

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

using HeaderBytes = std::array<uint8_t, 4>;

// MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417-byte frames of 1152 samples.
constexpr HeaderBytes kMpeg1Stereo = {0xFF, 0xFB, 0x90, 0x00};
constexpr HeaderBytes kMpeg1Mono = {0xFF, 0xFB, 0x90, 0xC0};
constexpr HeaderBytes kMpeg1StereoPadded = {0xFF, 0xFB, 0x92, 0x00};
constexpr uint32_t kMpeg1FrameBytes = 417;
constexpr uint32_t kMpeg1Samples = 1152;
constexpr int32_t kMpeg1Rate = 44100;
// MPEG-2 layer III, 64 kbit/s, 22050 Hz: 208-byte frames of 576 samples.
constexpr HeaderBytes kMpeg2Stereo = {0xFF, 0xF3, 0x80, 0x00};
constexpr HeaderBytes kMpeg2Mono = {0xFF, 0xF3, 0x80, 0xC0};
constexpr uint32_t kMpeg2FrameBytes = 208;
// MPEG-2.5 layer III, 32 kbit/s, 11025 Hz: 208-byte frames of 576 samples.
constexpr HeaderBytes kMpeg25Stereo = {0xFF, 0xE3, 0x40, 0x00};
constexpr uint32_t kMpeg25FrameBytes = 208;
// MPEG-1 layer III at 48000 Hz: agrees with kMpeg1Stereo on everything but the rate.
constexpr HeaderBytes kMpeg1Stereo48k = {0xFF, 0xFB, 0x94, 0x00};

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// One frame: the header, then zeros up to length bytes.
inline std::vector<uint8_t> Frame(const HeaderBytes& header, uint32_t length) {
  std::vector<uint8_t> frame(length, 0);
  for (size_t i = 0; i < header.size(); ++i) {
    frame[i] = header[i];
  }
  return frame;
}

inline std::vector<uint8_t> Frames(const HeaderBytes& header, uint32_t length, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < count; ++i) {
    Append(bytes, Frame(header, length));
  }
  return bytes;
}

inline void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
}

// An ID3v2.3 tag holding body, its size in the tag header as four 7-bit groups.
inline std::vector<uint8_t> Id3Tag(const std::vector<uint8_t>& body) {
  const auto size = static_cast<uint32_t>(body.size());
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
  }
  Append(tag, body);
  return tag;
}

}  // namespace qv
