/*
 * Drives the conversion streams that turn WAVE sample formats into 16-bit PCM, first with data
 * built in memory and then with files that ffmpeg encodes. A format record goes through the
 * suggestion of a PCM format, the opening of a stream and one of several ways of feeding it, and
 * the output is compared with local reference arithmetic, with another decoder or with another
 * feeding. A stream keeps state between calls, both started blocks and output that did not fit, so
 * a test opens a new one for each run it compares. The fixture tests share one temporary folder,
 * where each encoded file is made once and then reused, and they are skipped without ffmpeg and
 * sox.
 */
#include "audio/CodecManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

// Marks a fixture case whose largest sample difference is not checked; the comparison test looks
// for this value before it applies the limit.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// ---- Format records -------------------------------------------------------------------------

WaveFormat MakeFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                      uint16_t bits, Bytes extra = {}) {
  WaveFormat format;
  format.formatTag = tag;
  format.channels = channels;
  format.samplesPerSec = rate;
  // The byte rate of a format whose block is a single frame: 24-bit stereo at 44100 Hz gives 44100
  // * 6 = 264600.
  format.avgBytesPerSec = rate * blockAlign;
  format.blockAlign = blockAlign;
  format.bitsPerSample = bits;
  format.extra = std::move(extra);
  return format;
}

// cbSize followed by the codec's own bytes.
Bytes WithCbSize(const Bytes& codecBytes) {
  // The size field counts the bytes after itself, not its own two: two codec bytes give a field of
  // 2 and four bytes in all.
  Bytes extra(2 + codecBytes.size());
  WriteLe16(extra.data(), static_cast<uint16_t>(codecBytes.size()));
  std::copy(codecBytes.begin(), codecBytes.end(), extra.begin() + 2);
  return extra;
}

// Also serves the GSM cases, whose extra bytes have the same shape. The count must fit the block:
// a mono IMA block of 256 bytes has a 4-byte header holding one sample and 252 bytes of two
// samples each, so 1 + 504 = 505.
Bytes ImaExtra(uint16_t samplesPerBlock) {
  Bytes codec(2);
  WriteLe16(codec.data(), samplesPerBlock);
  return WithCbSize(codec);
}

// Samples per block, the coefficient count and the seven standard coefficient pairs.
Bytes MsAdpcmExtra(uint16_t samplesPerBlock) {
  // With the sample count and the pair count these make 4 + 7 * 4 = 32 codec bytes. The sample
  // counts passed in follow from the block: 256 bytes mono have a 7-byte header with two samples,
  // then 249 bytes of two samples each, so 500.
  const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                               {240, 0}, {460, -208}, {392, -232}};
  Bytes codec(4);
  WriteLe16(codec.data(), samplesPerBlock);
  WriteLe16(codec.data() + 2, 7);
  for (const auto& pair : pairs) {
    for (int16_t coefficient : pair) {
      uint8_t le[2];
      // The cast keeps the two's complement bits of a negative coefficient: -256 becomes 0xFF00
      // and is stored as 00 FF.
      WriteLe16(le, static_cast<uint16_t>(coefficient));
      codec.insert(codec.end(), le, le + 2);
    }
  }
  return WithCbSize(codec);
}

// Valid bits, channel mask and the sub-format GUID {tag-0000-0010-8000-00AA00389B71}.
Bytes ExtensibleExtra(uint16_t validBits, uint32_t channelMask, uint16_t subTag) {
  const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // The sub-format tag at offset 6 is the start of the GUID, and the 14 tail bytes complete its
  // 16. The whole is 22 bytes, the extension size an extensible format needs.
  Bytes fields(8);
  WriteLe16(fields.data(), validBits);
  WriteLe32(fields.data() + 2, channelMask);
  WriteLe16(fields.data() + 6, subTag);
  fields.insert(fields.end(), std::begin(guidTail), std::end(guidTail));
  return WithCbSize(fields);
}

WaveFormat Extensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const auto blockAlign = static_cast<uint16_t>(channels * bits / 8);
  // Mono is given the front centre speaker, any other channel count front left and right.
  const uint32_t mask = channels == 1 ? 0x4 : 0x3;
  return MakeFormat(kWaveFormatExtensible, channels, rate, blockAlign, bits,
                    ExtensibleExtra(bits, mask, subTag));
}

// ---- Driving a stream ------------------------------------------------------------------------

Samples ToSamples(const Bytes& bytes) {
  // An odd last byte is dropped by the division, so a caller that cares about the exact length has
  // to compare the bytes.
  Samples samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(ReadLe16(&bytes[2 * i]));
  }
  return samples;
}

// Feeds data in pieces of pieceBytes, each converted into a buffer of dstBytes, then takes out
// what still waits inside. Nothing when a conversion fails or stops making progress.
std::optional<Bytes> ConvertInPieces(ConversionStream& stream, std::span<const uint8_t> data,
                                     size_t pieceBytes, uint32_t dstBytes) {
  // Needs a pieceBytes above zero, or the loop would not advance. Each piece counts as taken in
  // full even if its output does not fit; the stream keeps the rest, which comes out with later
  // pieces or in the loop after them.
  Bytes out;
  Bytes dst(dstBytes);
  for (size_t offset = 0; offset < data.size(); offset += pieceBytes) {
    const auto piece = static_cast<uint32_t>(std::min(pieceBytes, data.size() - offset));
    uint32_t used = 0;
    if (!stream.Convert(data.data() + offset, piece, dst.data(), dstBytes, used)) {
      return std::nullopt;
    }
    // Only the first used bytes belong to this call; the rest of the buffer is left from earlier
    // ones.
    out.insert(out.end(), dst.begin(), dst.begin() + used);
  }
  while (stream.HasPendingOutput()) {
    uint32_t used = 0;
    // An empty input asks only for waiting output. A stream that claims to have some but hands out
    // nothing would keep this loop running for ever, so that counts as a failure.
    if (!stream.Convert(nullptr, 0, dst.data(), dstBytes, used) || used == 0) {
      return std::nullopt;
    }
    out.insert(out.end(), dst.begin(), dst.begin() + used);
  }
  return out;
}

std::optional<Bytes> ConvertWhole(ConversionStream& stream, std::span<const uint8_t> data) {
  // The lower bound of 1 keeps the piece size valid for empty data. The 4 MiB buffer takes the
  // output of these tests in one call, so this is the feeding the others are measured against.
  return ConvertInPieces(stream, data, std::max<size_t>(data.size(), 1), 1 << 22);
}

// The way the WAV decoder drives a stream: ask for the source bytes that fill a slot, read at
// most a 4096-byte staging buffer of them, convert into the slot.
std::optional<Bytes> ConvertLikePlayer(ConversionStream& stream, std::span<const uint8_t> data,
                                       uint32_t slotBytes) {
  constexpr size_t kStagingBytes = 4096;
  Bytes out;
  Bytes slot(slotBytes);
  size_t position = 0;
  // The second condition keeps the loop going after the last byte was read, until output left over
  // from a full slot has been fetched.
  while (position < data.size() || stream.HasPendingOutput()) {
    const size_t wanted = stream.SourceSizeFor(slotBytes);
    // The cap can cut through a frame: for 24-bit stereo a slot of 4608 bytes wants 1152 frames or
    // 6912 bytes, but 4096 are read, which is 682 frames and 4 bytes. The stream has to keep those
    // 4 bytes for the next call.
    const size_t read = std::min({wanted, data.size() - position, kStagingBytes});
    uint32_t used = 0;
    if (!stream.Convert(data.data() + position, static_cast<uint32_t>(read), slot.data(), slotBytes,
                        used)) {
      return std::nullopt;
    }
    // A step that neither reads nor writes would repeat unchanged, so the loop has to end here.
    if (read == 0 && used == 0) {
      break;  // only an incomplete block is left
    }
    position += read;
    out.insert(out.end(), slot.begin(), slot.begin() + used);
  }
  return out;
}

// Takes the destination from the suggestion, so a null result means that the source was refused at
// one of the two steps. Callers assert on the pointer before they use it.
std::unique_ptr<ConversionStream> Open(const WaveFormat& format) {
  const std::optional<PcmFormat> pcm = SuggestPcmFormat(format);
  if (!pcm) {
    return nullptr;
  }
  return OpenConversionStream(format, *pcm);
}

// ---- Suggesting a format ---------------------------------------------------------------------

struct SuggestCase {
  const char* name;
  WaveFormat format;
  bool accepted;
};

// The table pairs limits with their neighbours: 8 and 9 channels, 768000 and 768001 Hz, blocks of
// 4096 and 4097 bytes. Plain PCM of 8 or 16 bits is refused, yet the same samples in the
// extensible form are accepted. IMA ADPCM passes without extra bytes, MS ADPCM does not, because
// it needs its coefficients.
TEST(CodecManagerTest, SuggestsSixteenBitPcmOnlyForUsableFormats) {
  const SuggestCase cases[] = {
      {"ima mono", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 256, 4, ImaExtra(505)), true},
      {"ima stereo", MakeFormat(kWaveFormatImaAdpcm, 2, 44100, 2048, 4, ImaExtra(2041)), true},
      {"ms adpcm", MakeFormat(kWaveFormatMsAdpcm, 1, 22050, 512, 4, MsAdpcmExtra(1012)), true},
      {"a-law", MakeFormat(kWaveFormatALaw, 2, 8000, 2, 8), true},
      {"mu-law", MakeFormat(kWaveFormatMuLaw, 1, 8000, 1, 8), true},
      {"gsm", MakeFormat(kWaveFormatGsm610, 1, 8000, 65, 0, ImaExtra(320)), true},
      {"float 32", MakeFormat(kWaveFormatIeeeFloat, 2, 48000, 8, 32), true},
      {"float 64", MakeFormat(kWaveFormatIeeeFloat, 1, 96000, 8, 64), true},
      {"pcm 24", MakeFormat(kWaveFormatPcm, 2, 44100, 6, 24), true},
      {"pcm 32", MakeFormat(kWaveFormatPcm, 1, 44100, 4, 32), true},
      {"extensible pcm 8", Extensible(kWaveFormatPcm, 1, 11025, 8), true},
      {"extensible pcm 16", Extensible(kWaveFormatPcm, 2, 44100, 16), true},
      {"extensible float 6ch", Extensible(kWaveFormatIeeeFloat, 6, 48000, 32), true},
      {"8 channels, top rate", MakeFormat(kWaveFormatPcm, 8, 768000, 24, 24), true},
      {"largest block", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 4096, 4), true},
      {"no channels", MakeFormat(kWaveFormatALaw, 0, 8000, 1, 8), false},
      {"9 channels", MakeFormat(kWaveFormatPcm, 9, 44100, 27, 24), false},
      {"rate 0", MakeFormat(kWaveFormatMuLaw, 1, 0, 1, 8), false},
      {"rate too high", MakeFormat(kWaveFormatPcm, 1, 768001, 3, 24), false},
      {"block align 0", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 0, 4), false},
      {"block too large", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 4097, 4), false},
      {"mpeg layer 3", MakeFormat(kWaveFormatMpegLayer3, 2, 44100, 1, 0), false},
      {"unknown tag", MakeFormat(0x1234, 1, 8000, 1, 8), false},
      {"plain pcm 16", MakeFormat(kWaveFormatPcm, 2, 44100, 4, 16), false},
      {"plain pcm 8", MakeFormat(kWaveFormatPcm, 1, 8000, 1, 8), false},
      {"pcm 24, wrong block", MakeFormat(kWaveFormatPcm, 2, 44100, 8, 24), false},
      {"pcm 20 bits", MakeFormat(kWaveFormatPcm, 1, 44100, 3, 20), false},
      {"float 16 bits", MakeFormat(kWaveFormatIeeeFloat, 1, 44100, 2, 16), false},
      {"a-law 16 bits", MakeFormat(kWaveFormatALaw, 1, 8000, 2, 16), false},
      {"ima 3 bits", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 256, 3), false},
      {"ima block under header", MakeFormat(kWaveFormatImaAdpcm, 2, 8000, 4, 4), false},
      {"ms adpcm, no coefficients", MakeFormat(kWaveFormatMsAdpcm, 1, 8000, 256, 4), false},
      {"ms adpcm, cut coefficients",
       [] {
         WaveFormat format = MakeFormat(kWaveFormatMsAdpcm, 1, 8000, 256, 4, MsAdpcmExtra(500));
         // Leaves the size field, the two counts and 6 bytes of coefficients, one and a half
         // pairs, while the counts still announce seven.
         format.extra.resize(12);
         return format;
       }(),
       false},
      {"gsm stereo", MakeFormat(kWaveFormatGsm610, 2, 8000, 65, 0), false},
      {"gsm block 64", MakeFormat(kWaveFormatGsm610, 1, 8000, 64, 0), false},
      {"extensible too short",
       MakeFormat(kWaveFormatExtensible, 2, 44100, 6, 24, WithCbSize(Bytes(6))), false},
      {"extensible, foreign guid",
       [] {
         WaveFormat format = Extensible(kWaveFormatPcm, 2, 44100, 24);
         // Changes only the last byte of the GUID, so the refusal can come from nothing but the
         // GUID check; the remaining fields describe usable 24-bit stereo.
         format.extra.back() ^= 0xFF;
         return format;
       }(),
       false},
  };
  for (const SuggestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PcmFormat> pcm = SuggestPcmFormat(c.format);
    ASSERT_EQ(pcm.has_value(), c.accepted);
    if (pcm) {
      // Channels and rate pass through unchanged and the width is 16 bits whatever the source has:
      // no mixing and no resampling is suggested.
      EXPECT_EQ(*pcm, (PcmFormat{c.format.channels, c.format.samplesPerSec, 16}));
    }
  }
}

TEST(CodecManagerTest, OpenRefusesOtherDestinationsAndUnusableSources) {
  // The three refused destinations below differ from the accepted one in a single field each:
  // width, channels, rate. The last check shows that a source without a suggestion is refused even
  // when the destination equals it.
  const WaveFormat alaw = MakeFormat(kWaveFormatALaw, 2, 8000, 2, 8);
  EXPECT_NE(OpenConversionStream(alaw, PcmFormat{2, 8000, 16}), nullptr);
  EXPECT_EQ(OpenConversionStream(alaw, PcmFormat{2, 8000, 8}), nullptr);
  EXPECT_EQ(OpenConversionStream(alaw, PcmFormat{1, 8000, 16}), nullptr);
  EXPECT_EQ(OpenConversionStream(alaw, PcmFormat{2, 16000, 16}), nullptr);
  EXPECT_EQ(
      OpenConversionStream(MakeFormat(kWaveFormatPcm, 2, 44100, 4, 16), PcmFormat{2, 44100, 16}),
      nullptr);
}

// ---- Conversion of the frame-by-frame formats ---------------------------------------------

// G.711 as the standard defines it: an 8-bit code to a 16-bit linear value.
int16_t ALawToLinear(uint8_t code) {
  // The XOR undoes the inversion of the even bits. Code 0xD5 becomes 0x80: segment 0, magnitude 8,
  // top bit set, so +8. Code 0x2A becomes 0x7F: segment 7, (240 + 264) << 6 = 32256, top bit
  // clear, so -32256.
  const int a = code ^ 0x55;
  const int segment = (a & 0x70) >> 4;
  int magnitude = (a & 0x0F) << 4;
  if (segment == 0) {
    magnitude += 8;
  } else {
    // 0x108 is the leading one that the code leaves out, 0x100, plus half a step of 8, which puts
    // the result in the middle of its interval.
    magnitude = (magnitude + 0x108) << (segment - 1);
  }
  return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

int16_t MuLawToLinear(uint8_t code) {
  // Mu-law codes are stored inverted. Code 0xFF becomes 0 and gives 0x84 - 0x84 = 0; code 0x00
  // becomes 0xFF and gives 252 << 7 = 32256, less the bias 132, negative: -32124.
  const int u = ~code & 0xFF;
  const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

uint8_t LinearToALaw(int16_t sample) {
  int value = sample >> 3;  // A-law works on 13 bits
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    // Folds the negative range onto 0 and up, so -1 becomes 0 and -4096 becomes 4095, which still
    // fits the top segment.
    value = -value - 1;
  }
  int segment = 0;
  // Finds the segment by doubling its upper limit. Sample 1000 is 125 after the shift, past 32 and
  // 64 but under 128, so segment 2.
  while (segment < 8 && value >= (0x20 << segment)) {
    ++segment;
  }
  if (segment >= 8) {
    return static_cast<uint8_t>(0x7F ^ mask);
  }
  // The two lowest segments share one step size. For 125 in segment 2 the shift of 2 leaves 31,
  // whose low four bits are 15; 0x2F ^ 0xD5 gives code 0xFA, which decodes to 1008.
  const int shift = segment < 2 ? 1 : segment;
  return static_cast<uint8_t>(((segment << 4) | ((value >> shift) & 0x0F)) ^ mask);
}

uint8_t LinearToMuLaw(int16_t sample) {
  constexpr int kBias = 0x84;
  constexpr int kClip = 32635;
  int value = sample;
  const int sign = value < 0 ? 0x80 : 0;
  // The clip leaves room for the bias: 32635 + 132 = 32767, the most that segment 7 can hold. The
  // absolute value is taken as int, so -32768 does not overflow.
  value = std::min(std::abs(value), kClip) + kBias;
  int segment = 0;
  while (segment < 7 && value >= (0x100 << segment)) {
    ++segment;
  }
  // Sample 1000 is 1132 with the bias, segment 3; 1132 >> 6 is 17, mantissa 1. The code is ~0x31 =
  // 0xCE, which decodes to 988.
  const int mantissa = (value >> (segment + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (segment << 4) | mantissa));
}

struct FrameCase {
  const char* name;
  WaveFormat format;
  Bytes input;
  Samples expected;
};

// Covers the whole input range of an 8-bit code, so the stream's table or formula is compared with
// the local decoder at each of its 256 points.
FrameCase EveryCompandedCode(const char* name, uint16_t tag, int16_t (*decode)(uint8_t)) {
  FrameCase c{name, MakeFormat(tag, 1, 8000, 1, 8), {}, {}};
  for (int code = 0; code < 256; ++code) {
    c.input.push_back(static_cast<uint8_t>(code));
    c.expected.push_back(decode(static_cast<uint8_t>(code)));
  }
  return c;
}

FrameCase FloatCase() {
  // Full scale is 32768, so 0.5 gives 16384. Positive 1.0 is one step beyond the 16-bit range and
  // must be clamped to 32767, while -1.0 fits exactly; the values of 2 and -2 check clamping well
  // outside. The products are whole numbers, so the cases do not depend on how a converter rounds.
  const float values[] = {0.0f, 0.5f, -0.5f, 0.25f, 0.75f, 1.0f / 32768, 1.0f, -1.0f, 2.0f, -2.0f};
  const Samples expected = {0, 16384, -16384, 8192, 24576, 1, 32767, -32768, 32767, -32768};
  FrameCase c{"float 32 stereo", MakeFormat(kWaveFormatIeeeFloat, 2, 44100, 8, 32), {}, expected};
  for (float value : values) {
    uint32_t bits = 0;
    // Copies the bit pattern into an integer so that the bytes can be written little-endian
    // whatever the machine's own order is.
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t le[4];
    WriteLe32(le, bits);
    c.input.insert(c.input.end(), le, le + 4);
  }
  return c;
}

FrameCase DoubleCase() {
  const double values[] = {0.5, -0.25, 1.0 / 32768, -1.0};
  FrameCase c{"float 64 mono",
              MakeFormat(kWaveFormatIeeeFloat, 1, 8000, 8, 64),
              {},
              Samples{16384, -8192, 1, -32768}};
  for (double value : values) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      c.input.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
  }
  return c;
}

// Little-endian integers of the given width; the output keeps their top 16 bits.
FrameCase IntegerCase(const char* name, WaveFormat format, const std::vector<int32_t>& values) {
  const int bytes = format.bitsPerSample / 8;
  FrameCase c{name, std::move(format), {}, {}};
  for (int32_t value : values) {
    for (int i = 0; i < bytes; ++i) {
      c.input.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
    // The shift rounds downwards instead of to the nearest value: with 24 bits 255 gives 0, -1
    // gives -1 and -257 gives -2. At 16 bits it shifts by 0. A width of 8 would make the count
    // negative, so that format has a case of its own.
    c.expected.push_back(static_cast<int16_t>(value >> (8 * bytes - 16)));
  }
  return c;
}

FrameCase UnsignedByteCase() {
  // Eight-bit WAVE samples are unsigned with silence at 128, so the result is (value - 128) * 256:
  // 0 gives -32768, 127 gives -256 and 255 gives 32512.
  FrameCase c{"extensible pcm 8",
              Extensible(kWaveFormatPcm, 1, 8000, 8),
              {0, 1, 127, 128, 255},
              Samples{-32768, -32512, -256, 0, 32512}};
  return c;
}

std::vector<FrameCase> FrameCases() {
  // The lists have an even number of values because they are used as stereo. An odd one would
  // leave half a frame, for which no output comes, and the comparison would fail on length.
  const std::vector<int32_t> values24 = {0,    1,        255,       256,      -1,        -256,
                                         -257, 0x7FFFFF, -0x800000, 0x123456, -0x123456, 0x7F};
  const std::vector<int32_t> values32 = {
      0,         0xFFFF, 0x10000, -1, -0x10000, 0x7FFFFFFF, std::numeric_limits<int32_t>::min(),
      0x12345678};
  const std::vector<int32_t> values16 = {0, 1, -1, 32767, -32768, 1234, -4321, 77};
  return {
      EveryCompandedCode("a-law, every code", kWaveFormatALaw, ALawToLinear),
      EveryCompandedCode("mu-law, every code", kWaveFormatMuLaw, MuLawToLinear),
      FloatCase(),
      DoubleCase(),
      IntegerCase("pcm 24 stereo", MakeFormat(kWaveFormatPcm, 2, 44100, 6, 24), values24),
      IntegerCase("pcm 32 stereo", MakeFormat(kWaveFormatPcm, 2, 48000, 8, 32), values32),
      IntegerCase("extensible pcm 24", Extensible(kWaveFormatPcm, 2, 96000, 24), values24),
      IntegerCase("extensible pcm 16", Extensible(kWaveFormatPcm, 2, 44100, 16), values16),
      UnsignedByteCase(),
  };
}

TEST(CodecManagerTest, ConvertsFrameFormatsToSixteenBits) {
  for (const FrameCase& c : FrameCases()) {
    SCOPED_TRACE(c.name);
    auto stream = Open(c.format);
    ASSERT_NE(stream, nullptr);
    const std::optional<Bytes> out = ConvertWhole(*stream, c.input);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(ToSamples(*out), c.expected);
  }
}

TEST(CodecManagerTest, CompandedRoundTripStaysWithinQuantisation) {
  Samples original;
  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    // Two slow waves multiplied sweep through loud and quiet stretches; the peak of 30000 stays
    // below the level where the mu-law encoder clips.
    original.push_back(static_cast<int16_t>(30000 * std::sin(i * 0.013) * std::cos(i * 0.0007)));
  }
  struct Law {
    const char* name;
    uint16_t tag;
    uint8_t (*encode)(int16_t);
    int16_t (*decode)(uint8_t);
  };
  for (const Law& law : {Law{"a-law", kWaveFormatALaw, LinearToALaw, ALawToLinear},
                         Law{"mu-law", kWaveFormatMuLaw, LinearToMuLaw, MuLawToLinear}}) {
    SCOPED_TRACE(law.name);
    Bytes codes;
    std::transform(original.begin(), original.end(), std::back_inserter(codes), law.encode);
    auto stream = Open(MakeFormat(law.tag, 1, 8000, 1, 8));
    ASSERT_NE(stream, nullptr);
    const std::optional<Bytes> out = ConvertWhole(*stream, codes);
    ASSERT_TRUE(out.has_value());
    const Samples decoded = ToSamples(*out);
    ASSERT_EQ(decoded.size(), original.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
      // Exact equality checks the stream; the tolerance below checks that the local encoder and
      // decoder belong together.
      ASSERT_EQ(decoded[i], law.decode(codes[i])) << "sample " << i;
      // Half a quantisation step: 1/32 of the value in the upper segments, 16 near zero.
      ASSERT_LE(std::abs(decoded[i] - original[i]), std::abs(original[i]) / 32 + 16)
          << "sample " << i;
    }
  }
}

TEST(CodecManagerTest, AnyFeedingGivesTheSameOutput) {
  Bytes alaw(5000);
  for (size_t i = 0; i < alaw.size(); ++i) {
    alaw[i] = static_cast<uint8_t>(i * 37 + i / 11);
  }
  std::vector<int32_t> ramp;
  // As 24-bit stereo, 3001 values are 9003 bytes: 1500 whole frames and half a frame at the end,
  // which has to be dropped alike in each way of feeding.
  for (int i = 0; i < 3001; ++i) {
    ramp.push_back((i * 5591) % 0x7FFFFF - 0x3FFFFF);
  }
  const FrameCase cases[] = {
      {"a-law", MakeFormat(kWaveFormatALaw, 1, 8000, 1, 8), alaw, {}},
      IntegerCase("pcm 24 stereo", MakeFormat(kWaveFormatPcm, 2, 44100, 6, 24), ramp),
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = Open(c.format);
    auto pieces = Open(c.format);
    auto player = Open(c.format);
    ASSERT_TRUE(whole && pieces && player);
    const std::optional<Bytes> expected = ConvertWhole(*whole, c.input);
    ASSERT_TRUE(expected.has_value());
    // The integer division leaves out the started frame: 9003 / 6 = 1500 frames, times 2 channels
    // and 2 bytes, is 6000.
    EXPECT_EQ(expected->size(), c.input.size() / c.format.blockAlign * c.format.channels * 2);
    // Pieces of 7 bytes do not line up with the 6-byte frames, so most calls start or end inside a
    // frame.
    EXPECT_EQ(ConvertInPieces(*pieces, c.input, 7, 100), expected);
    EXPECT_EQ(ConvertLikePlayer(*player, c.input, 4608), expected);
  }
}

// ---- Source size estimates -----------------------------------------------------------------

struct SizeCase {
  const char* name;
  WaveFormat format;
  // Output bytes the caller has room for; expected is the number of source bytes the stream should
  // ask for to fill them.
  uint32_t destBytes;
  uint32_t expected;
};

// Both divisions round up to whole units. IMA needs 5 blocks for 4096 bytes, since 4 give 4040;
// GSM needs 7, since 6 give 3840; and 4095 bytes of 16-bit stereo count as 1024 frames, 6144 bytes
// at 24 bits.
TEST(CodecManagerTest, SourceSizeIsWholeBlocksForTheMissingOutput) {
  const WaveFormat ima = MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 256, 4, ImaExtra(505));
  const WaveFormat msStereo = MakeFormat(kWaveFormatMsAdpcm, 2, 22050, 512, 4, MsAdpcmExtra(500));
  const SizeCase cases[] = {
      // IMA, 256-byte blocks: 505 samples, 1010 bytes out.
      {"ima, nothing wanted", ima, 0, 0},
      {"ima, one byte", ima, 1, 256},
      {"ima, exactly one block", ima, 1010, 256},
      {"ima, just over a block", ima, 1011, 512},
      {"ima, a slot", ima, 4096, 1280},
      // MS ADPCM stereo, 512-byte blocks: 500 samples per channel, 2000 bytes out.
      {"ms adpcm stereo", msStereo, 4096, 1536},
      // GSM: 320 samples, 640 bytes out of each 65-byte block.
      {"gsm", MakeFormat(kWaveFormatGsm610, 1, 8000, 65, 0, ImaExtra(320)), 4096, 455},
      // Frame formats: one frame of source per frame of output.
      {"a-law stereo", MakeFormat(kWaveFormatALaw, 2, 8000, 2, 8), 4096, 2048},
      {"float 64", MakeFormat(kWaveFormatIeeeFloat, 1, 8000, 8, 64), 4096, 16384},
      {"pcm 24 stereo, partial frame", MakeFormat(kWaveFormatPcm, 2, 8000, 6, 24), 4095, 6144},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Open(c.format);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->SourceSizeFor(c.destBytes), c.expected);
  }
}

TEST(CodecManagerTest, SourceSizeCountsWhatWaitsInside) {
  auto ima = Open(MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 256, 4, ImaExtra(505)));
  ASSERT_NE(ima, nullptr);
  const uint8_t partial[3] = {};
  uint8_t dst[16];
  uint32_t used = 0;
  ASSERT_TRUE(ima->Convert(partial, sizeof partial, dst, sizeof dst, used));
  EXPECT_EQ(used, 0u);
  // A started block is input still to be completed, not output, so a drain loop must not wait for
  // it.
  EXPECT_FALSE(ima->HasPendingOutput());
  // The next read completes the started block and stays on block boundaries.
  EXPECT_EQ(ima->SourceSizeFor(4096), 1280u - 3);

  auto alaw = Open(MakeFormat(kWaveFormatALaw, 1, 8000, 1, 8));
  ASSERT_NE(alaw, nullptr);
  const Bytes codes(100, 0xD5);
  // All 100 codes are taken in, but the buffer has room for the samples of 5.
  ASSERT_TRUE(alaw->Convert(codes.data(), 100, dst, 10, used));
  EXPECT_EQ(used, 10u);
  EXPECT_TRUE(alaw->HasPendingOutput());
  // 95 codes still inside give 190 bytes.
  EXPECT_EQ(alaw->SourceSizeFor(190), 0u);
  // One byte more than waits inside costs a whole code; the 10 missing bytes of the next check
  // cost five.
  EXPECT_EQ(alaw->SourceSizeFor(191), 1u);
  EXPECT_EQ(alaw->SourceSizeFor(200), 5u);
}

// ---- Reset -------------------------------------------------------------------------------

TEST(CodecManagerTest, ResetDropsWaitingOutput) {
  auto stream = Open(MakeFormat(kWaveFormatALaw, 1, 8000, 1, 8));
  ASSERT_NE(stream, nullptr);
  const Bytes codes(1000, 0x2A);
  uint8_t dst[100];
  uint32_t used = 0;
  // The codes make 2000 bytes and 100 are fetched, so 1900 are waiting when the stream is reset.
  ASSERT_TRUE(stream->Convert(codes.data(), 1000, dst, sizeof dst, used));
  EXPECT_EQ(used, sizeof dst);
  EXPECT_TRUE(stream->HasPendingOutput());

  stream->Reset();
  EXPECT_FALSE(stream->HasPendingOutput());
  // Asks for output without giving input: the call must still succeed, and 0 bytes prove that the
  // old output is gone and not merely unreported.
  ASSERT_TRUE(stream->Convert(nullptr, 0, dst, sizeof dst, used));
  EXPECT_EQ(used, 0u);
}

TEST(CodecManagerTest, ResetDropsAStartedBlock) {
  const FrameCase frame =
      IntegerCase("pcm 24", MakeFormat(kWaveFormatPcm, 2, 8000, 6, 24), {0x123456, -0x654321});
  auto stream = Open(frame.format);
  ASSERT_NE(stream, nullptr);
  uint8_t dst[64];
  uint32_t used = 0;
  // Four of the six bytes of a stereo frame, with values that would show in the output. Were they
  // kept, the next six bytes would still complete one frame and give 4 bytes, so the sample
  // values, not the size, reveal it.
  const uint8_t halfFrame[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  ASSERT_TRUE(stream->Convert(halfFrame, sizeof halfFrame, dst, sizeof dst, used));
  EXPECT_EQ(used, 0u);

  stream->Reset();
  ASSERT_TRUE(stream->Convert(frame.input.data(), 6, dst, sizeof dst, used));
  ASSERT_EQ(used, 4u);
  EXPECT_EQ(ToSamples(Bytes(dst, dst + used)), frame.expected);
}

// ---- Broken data ---------------------------------------------------------------------------

TEST(CodecManagerTest, BrokenBlocksFailTheConversion) {
  struct BrokenCase {
    const char* name;
    WaveFormat format;
    Bytes block;
  };
  // Apart from the one byte set below the block is zero, so only that byte can make the conversion
  // fail.
  Bytes msBlock(256, 0);
  msBlock[0] = 7;  // coefficient pair index beyond the seven pairs
  Bytes imaBlock(256, 0);
  imaBlock[2] = 89;  // step index beyond the step table
  const BrokenCase cases[] = {
      {"ms adpcm predictor", MakeFormat(kWaveFormatMsAdpcm, 1, 8000, 256, 4, MsAdpcmExtra(500)),
       msBlock},
      {"ima step index", MakeFormat(kWaveFormatImaAdpcm, 1, 8000, 256, 4, ImaExtra(505)), imaBlock},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = Open(c.format);
    ASSERT_NE(stream, nullptr);
    Bytes dst(4096);
    uint32_t used = 0;
    // The whole block goes in at once, since a partial one would just wait and report success.
    EXPECT_FALSE(stream->Convert(c.block.data(), static_cast<uint32_t>(c.block.size()), dst.data(),
                                 static_cast<uint32_t>(dst.size()), used));
  }
}

// ---- ADPCM and GSM against other decoders ---------------------------------------------------

bool HasTool(const char* name) {
  // Asks the shell whether the program is on the path, with output silenced, and goes by the exit
  // status. The name is pasted in unquoted, so it must be a plain word.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<Bytes> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WavFile {
  WaveFormat format;
  Bytes data;
};

// Walks the RIFF chunks of a WAVE file for its "fmt " and "data" chunks.
std::optional<WavFile> ReadWav(const std::filesystem::path& path) {
  const std::optional<Bytes> file = ReadFile(path);
  if (!file || file->size() < 12 || std::memcmp(file->data(), "RIFF", 4) != 0 ||
      std::memcmp(file->data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::optional<WaveFormat> format;
  // Starts after the 12 bytes of RIFF header and stops when fewer than the 8 bytes of a chunk
  // header remain.
  for (size_t at = 12; at + 8 <= file->size();) {
    const uint8_t* header = file->data() + at;
    // A declared size that runs past the end of the file is cut to what is there, so the body
    // stays inside the buffer. The loop condition keeps the subtraction from wrapping.
    const size_t size = std::min<size_t>(ReadLe32(header + 4), file->size() - at - 8);
    const std::span<const uint8_t> body(header + 8, size);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      format = ParseWaveFormat(body);
    } else if (std::memcmp(header, "data", 4) == 0 && format) {
      // Returns at the first data chunk that follows a format; one before it is passed over, as
      // its bytes could not be interpreted.
      return WavFile{*format, Bytes(body.begin(), body.end())};
    }
    // Chunks are padded to even length and the pad byte is not in the size: a body of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

struct Comparison {
  double snrDb;
  int maxAbsDiff;
  size_t compared;
};

Comparison Compare(const Samples& ours, const Samples& reference) {
  // Infinity stands for equal samples, but also for nothing compared, so callers have to check the
  // lengths themselves.
  Comparison result{std::numeric_limits<double>::infinity(), 0,
                    std::min(ours.size(), reference.size())};
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < result.compared; ++i) {
    const double difference = double(ours[i]) - reference[i];
    signal += double(reference[i]) * reference[i];
    noise += difference * difference;
    result.maxAbsDiff = std::max(result.maxAbsDiff, static_cast<int>(std::abs(difference)));
  }
  if (noise > 0) {
    // A ratio of powers: 40 dB means that the noise has a ten-thousandth of the signal's power,
    // about a hundredth of its amplitude.
    result.snrDb = 10 * std::log10(signal / noise);
  }
  return result;
}

struct FixtureCase {
  const char* name;
  // Name passed to ffmpeg's -c:a. The installed ffmpeg must include it, because the skip in SetUp
  // looks only for the programs and a failing command fails the test.
  const char* encoder;
  int channels;
  int rate;
  double minSnrDb;      // against sox, an independent decoder
  uint32_t maxAbsDiff;  // against sox; kNoLimit where only the SNR is meaningful
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.name;
}

class CodecFixtureTest : public testing::TestWithParam<FixtureCase> {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps runs at the same time out of each other's folder.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("qv_codec_manager_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the suite.
    std::filesystem::remove_all(dir_, ignored);
  }

  void SetUp() override {
    if (!HasTool("ffmpeg") || !HasTool("sox")) {
      GTEST_SKIP() << "ffmpeg and sox make and check the fixtures";
    }
    const FixtureCase& c = GetParam();
    wav_ = dir_ / (std::string(c.name) + ".wav");
    // The tests of a case share its file, and only the first one to run pays for the encoding.
    if (!std::filesystem::exists(wav_)) {
      // The two stereo channels differ in pitch, level and phase, so swapped or mixed channels
      // would show in the comparison. The bar separates the channels for ffmpeg; the double quotes
      // around the source keep the shell from taking it as a pipe.
      const std::string tones =
          c.channels == 1 ? "0.8*sin(2*PI*440*t)" : "0.8*sin(2*PI*440*t)|0.5*sin(2*PI*660*t+1)";
      const std::string command =
          "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc=" + tones +
          ":s=" + std::to_string(c.rate) + ":d=1.5\" -c:a " + c.encoder + " '" + wav_.string() +
          "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::optional<WavFile> wav = ReadWav(wav_);
    ASSERT_TRUE(wav.has_value());
    ASSERT_EQ(wav->format.channels, c.channels);
    file_ = std::move(*wav);
  }

  Samples Reference(const std::string& command, const char* suffix) {
    // The command must be written so that its output file comes last, since the path is appended
    // to it. The suffix keeps the tools' results for one case apart.
    const std::filesystem::path raw = dir_ / (std::string(GetParam().name) + suffix);
    const std::string full = command + " '" + raw.string() + "'";
    if (std::system(full.c_str()) != 0) {
      // Records a failure and returns no samples, because the fatal assertions cannot be used in a
      // function that returns a value.
      ADD_FAILURE() << full;
      return {};
    }
    return ToSamples(ReadFile(raw).value_or(Bytes{}));
  }

  Samples Decode() {
    // Opens a stream of its own on each call, so a test may decode again without leftovers from
    // the previous run.
    auto stream = Open(file_.format);
    if (!stream) {
      ADD_FAILURE() << "no stream";
      return {};
    }
    const std::optional<Bytes> out = ConvertLikePlayer(*stream, file_.data, 4608);
    EXPECT_TRUE(out.has_value());
    return ToSamples(out.value_or(Bytes{}));
  }

  static inline std::filesystem::path dir_;
  std::filesystem::path wav_;
  WavFile file_;
};

TEST_P(CodecFixtureTest, MatchesAnIndependentDecoder) {
  const FixtureCase& c = GetParam();
  const Samples reference =
      Reference("sox '" + wav_.string() + "' -b 16 -e signed-integer -t raw", ".sox.raw");
  const Samples ours = Decode();
  // One and a half seconds over all channels: 12000 samples for 8000 Hz mono, 132300 for 44100 Hz
  // stereo. The check below accepts a tenth less.
  const size_t expected = static_cast<size_t>(c.rate * 3 / 2 * c.channels);
  ASSERT_GE(reference.size(), expected * 9 / 10);
  // Ours ends with the whole last block, padding included; sox may stop at the true length.
  const size_t blockSamples = ours.size() / (file_.data.size() / file_.format.blockAlign);
  EXPECT_LE(std::max(ours.size(), reference.size()) - std::min(ours.size(), reference.size()),
            blockSamples);

  // Compares the common beginning from the first sample on, so a decoder that shifted its output
  // by some samples would lose most of its ratio.
  const Comparison comparison = Compare(ours, reference);
  std::printf("[ measured ] %s vs sox: %zu samples, SNR %.1f dB, max |diff| %d\n", c.name,
              comparison.compared, comparison.snrDb, comparison.maxAbsDiff);
  EXPECT_GE(comparison.snrDb, c.minSnrDb);
  if (c.maxAbsDiff != kNoLimit) {
    EXPECT_LE(static_cast<uint32_t>(comparison.maxAbsDiff), c.maxAbsDiff);
  }
}

// The same library's own command-line decoding: equal sample for sample, which checks the
// block cutting and the sample format conversion around the decoder.
TEST_P(CodecFixtureTest, EqualsTheLibraryDecodingExactly) {
  const Samples reference = Reference(
      "ffmpeg -nostdin -loglevel error -y -i '" + wav_.string() + "' -f s16le -c:a pcm_s16le",
      ".ffmpeg.raw");
  const Samples ours = Decode();
  // An empty reference would match anything in the comparison below, so it is ruled out first.
  ASSERT_FALSE(reference.empty());
  ASSERT_GE(ours.size(), reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), ours.begin()));
}

TEST_P(CodecFixtureTest, AnyFeedingGivesTheSameOutput) {
  auto whole = Open(file_.format);
  auto pieces = Open(file_.format);
  ASSERT_TRUE(whole && pieces);
  const std::optional<Bytes> expected = ConvertWhole(*whole, file_.data);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(ToSamples(*expected), Decode());
  // A piece of 7 bytes is a small part of a block, and 100 bytes of output hold only part of a
  // decoded one. Blocks are put together from many calls, and their samples are handed out over
  // many more.
  EXPECT_EQ(ConvertInPieces(*pieces, file_.data, 7, 100), expected);
}

// After a reposition to a block boundary, decoding goes on as a new stream started there
// would: nothing of the earlier bytes or of the codec's running state is left.
TEST_P(CodecFixtureTest, ResetRestartsCleanlyAtABlock) {
  const uint32_t block = file_.format.blockAlign;
  // Four blocks leave at least two after the restart point, so decoding must also carry on
  // correctly from one block to the next.
  ASSERT_GE(file_.data.size(), 4u * block);
  const std::span<const uint8_t> rest(file_.data.begin() + 2 * block, file_.data.end());
  auto fresh = Open(file_.format);
  ASSERT_NE(fresh, nullptr);
  const std::optional<Bytes> expected = ConvertWhole(*fresh, rest);
  ASSERT_TRUE(expected.has_value());

  auto stream = Open(file_.format);
  ASSERT_NE(stream, nullptr);
  Bytes dst(64);
  uint32_t used = 0;
  // Leaves all three kinds of state behind: half a block of input, output that did not fit into 64
  // bytes, and the codec's state after the first block. The data after the reset starts at the
  // third block, so the stream does not see the missing half.
  ASSERT_TRUE(stream->Convert(file_.data.data(), block + block / 2, dst.data(), 64, used));
  stream->Reset();
  EXPECT_EQ(ConvertWhole(*stream, rest), expected);
}

const FixtureCase kFixtureCases[] = {
    // sox and libavcodec do not agree to the last bit on IMA ADPCM: single samples differ by a
    // few quantiser steps, so the SNR alone says whether the decodings agree.
    {"ImaMono", "adpcm_ima_wav", 1, 8000, 40, kNoLimit},
    {"ImaStereo", "adpcm_ima_wav", 2, 22050, 40, kNoLimit},
    {"MsMono", "adpcm_ms", 1, 8000, 40, 2},
    {"MsStereo", "adpcm_ms", 2, 44100, 40, 2},
    {"Gsm", "libgsm_ms", 1, 8000, 20, kNoLimit},
};

INSTANTIATE_TEST_SUITE_P(AdpcmAndGsm, CodecFixtureTest, testing::ValuesIn(kFixtureCases),
                         [](const testing::TestParamInfo<FixtureCase>& param) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // names must differ. They also name the files in the shared folder.
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qv
