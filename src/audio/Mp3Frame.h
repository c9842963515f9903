#pragma once

#include <cstdint>
#include <optional>

namespace qv {

// An MPEG audio frame header in its parsed form.
struct Mp3FrameHeader {
  int32_t mpegVersion = 0;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  int32_t layer = 0;        // 1 to 3
  int32_t channels = 0;     // 1 for single-channel mode, else 2
  int32_t sampleRate = 0;   // Hz
  int32_t bitrateKbps = 0;
  int32_t frameBytes = 0;  // padding included; 0 for free format, whose length is not written
  int32_t samplesPerFrame = 0;
  int32_t padding = 0;      // the padding slot: 1 byte, or 4 in layer I
  bool freeFormat = false;  // bitrate index 0: the bitrate is the encoder's own

  // Same version, layer and sample rate: frames of one stream.
  bool Agrees(const Mp3FrameHeader& other) const {
    return mpegVersion == other.mpegVersion && layer == other.layer &&
           sampleRate == other.sampleRate;
  }
};

// Bytes of a frame header.
constexpr uint32_t kMp3HeaderBytes = 4;

// Parses the big-endian header word at bytes[0..3]. Free-format streams, reserved fields and
// zero table entries give nothing.
std::optional<Mp3FrameHeader> ParseFrameHeader(const uint8_t* bytes);

// The same, but a free-format header is accepted too, with freeFormat set and bitrateKbps and
// frameBytes 0.
std::optional<Mp3FrameHeader> ParseAnyFrameHeader(const uint8_t* bytes);

// The bitrate a frame of frameBytes bytes (padding included) stands for, in kbit/s: what a
// free-format stream does not write in its headers.
int32_t BitrateForFrameBytes(const Mp3FrameHeader& header, int32_t frameBytes);

// The mean length of the frames of a constant bitrate, as the padding slots spread them:
// bitrate x 1000 / 8 x samples per frame / rate, not rounded.
double ExactFrameBytes(const Mp3FrameHeader& header);

// Side information between the header and a "Xing" or "Info" header in the first frame: 32
// or 17 bytes for MPEG-1 (two channels or one), 17 or 9 for MPEG-2 and MPEG-2.5.
uint32_t SideInfoBytes(const Mp3FrameHeader& header);

// The shortest and the longest frame a stream of this version, layer and rate can have,
// free format aside.
int32_t MinFrameBytes(const Mp3FrameHeader& header);
int32_t MaxFrameBytes(const Mp3FrameHeader& header);

// A frame start that the bytes around it confirm.
struct ConfirmedFrame {
  size_t offset = 0;
  Mp3FrameHeader header;  // frameBytes measured for free format
};

// The first offset of bytes[0, count) where a frame begins that is confirmed: by a header of
// the same stream one frame length later; for free format by the next header of the stream
// (its distance is the frame length) and, when the bytes reach that far, a third one behind
// it; or, when dataEnds says the bytes end where the audio ends, by a lone frame at offset 0
// that fills them exactly.
std::optional<ConfirmedFrame> FindConfirmedFrame(const uint8_t* bytes, size_t count, bool dataEnds);

}  // namespace qv
