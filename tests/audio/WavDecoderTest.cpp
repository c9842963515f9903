/*
 * Checks WavDecoder against WAV files built byte by byte: which headers it opens, what it hands to
 * the output and where seeking lands. RiffBuilder assembles the bytes, the fixture writes them to
 * a temporary file and opens it through a shared FileReader, and a FakeDecodeHost then takes the
 * engine's place and records the submitted buffers. Tests compare those bytes with the source
 * data, and the reader's file position with offsets worked out by hand. Open has to come first,
 * since DecodeStep, Seek and Rewind work on the file and format it left behind.
 */
#include "audio/WavDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FakeDecodeHost.h"
#include "audio/FileReader.h"
#include "audio/RiffBuilder.h"
#include "platform/Lock.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The RIFF id, the size and the form type "WAVE", four bytes each.
constexpr size_t kRiffHeaderBytes = 12;
// A four-byte id and a four-byte size, standing before every chunk body.
constexpr size_t kChunkHeaderBytes = 8;
// Gives kPlainDataStart the value 12 + 24 + 8 = 44, to which the cases below add the size of any
// extra chunk.
constexpr size_t kPcmFmtChunkBytes = kChunkHeaderBytes + 16;
// RIFF header, a 16-byte "fmt " chunk and the "data" chunk header.
constexpr uint64_t kPlainDataStart = kRiffHeaderBytes + kPcmFmtChunkBytes + kChunkHeaderBytes;

// IMA ADPCM, mono 8000 Hz, 256-byte blocks of 505 samples (cbSize 2, samplesPerBlock 505).
constexpr uint16_t kImaBlockAlign = 256;
// Follows from the block layout: 8000 * 256 / 505 = 4055.4, cut to 4055.
constexpr uint32_t kImaAvgBytes = 4055;
constexpr uint32_t kImaRate = 8000;
// The 4-byte block header carries one sample and the other 252 bytes carry two each: 1 + 504 =
// 505.
constexpr uint32_t kImaSamplesPerBlock = 505;
// Sixteen common bytes, the two-byte cbSize and two bytes of extra data.
constexpr size_t kImaFmtChunkBytes = kChunkHeaderBytes + 20;
// Two little-endian words: 0x0002 for cbSize, then 0x01F9 = 505.
const std::vector<uint8_t> kImaExtra = {0x02, 0x00, 0xF9, 0x01};

// Bytes that differ from their neighbours, so a lost, repeated or shifted byte shows.
std::vector<uint8_t> Pattern(size_t count, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed;
  for (auto& byte : bytes) {
    // Unsigned arithmetic wraps at 2^32, so a seed gives the same bytes on every platform.
    state = state * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps; bits 16 to 23 vary for much
    // longer.
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

// Precondition: from + count is at most bytes.size(), as the iterators are formed unchecked.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// Taking a by value lets the result grow out of the copy and leaves the caller's vector as it was.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// IMA blocks whose header sample (the block's first output sample) is firstSamples[i].
std::vector<uint8_t> ImaBlocks(const std::vector<int16_t>& firstSamples) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < firstSamples.size(); ++i) {
    AppendLe16(bytes, static_cast<uint16_t>(firstSamples[i]));
    bytes.push_back(static_cast<uint8_t>(i * 7 % 89));  // step index, at most 88
    bytes.push_back(0);
    // 252 bytes of sample codes complete the 256-byte block. The seed changes with i so that the
    // blocks differ from each other.
    const auto nibbles = Pattern(kImaBlockAlign - 4, static_cast<uint32_t>(i + 3));
    bytes.insert(bytes.end(), nibbles.begin(), nibbles.end());
  }
  return bytes;
}

// For tests that need valid blocks but do not care about their content: the first sample of each
// is 0.
std::vector<uint8_t> ImaBlocks(size_t count) {
  return ImaBlocks(std::vector<int16_t>(count, 0));
}

// A LIST chunk body with one INFO text (zero-terminated, padded to an even length).
std::vector<uint8_t> ListInfo(const std::string& id, const std::string& text) {
  std::vector<uint8_t> body = {'I', 'N', 'F', 'O'};
  body.insert(body.end(), id.begin(), id.end());
  // Counts the terminator but not the padding: a text of 24 characters gives 25, and one pad byte
  // follows it.
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  AppendLe32(body, size);
  body.insert(body.end(), text.begin(), text.end());
  body.push_back(0);
  if (size % 2 != 0) {
    body.push_back(0);
  }
  return body;
}

// Three 64-bit values and a 32-bit table length: 3 * 8 + 4.
constexpr size_t kDs64Bytes = 28;

// An RF64 or BW64 file of 16-bit stereo at 44100 Hz with 4000 bytes of samples, whose "ds64"
// chunk gives the data size and whose RIFF and data sizes say "see ds64".
std::vector<uint8_t> LargeFormFile(const std::string& form, uint64_t ds64DataSize) {
  std::vector<uint8_t> ds64;
  const auto append64 = [&ds64](uint64_t value) {
    // Low half first, which is the little-endian order of a 64-bit field.
    AppendLe32(ds64, static_cast<uint32_t>(value));
    AppendLe32(ds64, static_cast<uint32_t>(value >> 32));
  };
  append64(0);  // RIFF size, not needed
  append64(ds64DataSize);
  // A frame of 16-bit stereo takes four bytes, so 2000 bytes make 500.
  append64(ds64DataSize / 4);  // sample count
  AppendLe32(ds64, 0);         // no table entries
  auto bytes = RiffBuilder()
                   .Chunk("ds64", ds64)
                   .FmtPcm(2, 44100, 16)
                   .ChunkDeclaring("data", 0xFFFFFFFF, Pattern(4000))
                   .RiffSize(0xFFFFFFFF)
                   .Bytes();
  // Both forms have four letters, so they exactly replace the "RIFF" at offset 0.
  std::copy(form.begin(), form.end(), bytes.begin());
  return bytes;
}

// Holds no samples yet: each caller appends its own "fact" and "data" chunks.
RiffBuilder ImaFile() {
  RiffBuilder builder;
  builder.Fmt(kWaveFormatImaAdpcm, 1, kImaRate, kImaAvgBytes, kImaBlockAlign, 4, kImaExtra);
  return builder;
}

class WavDecoderTest : public ::testing::Test {
 protected:
  // Writes the bytes to path_ and opens them; info_ and totalSamples_ receive what the decoder
  // reports. A second call overwrites the same file, so tests that open in a loop close the
  // decoder at the end of each round.
  bool Open(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(path_, bytes);
    return decoder_.Open(path_.u16string(), info_, totalSamples_);
  }
  bool Open(const RiffBuilder& builder) { return Open(builder.Bytes()); }

  // A move of zero bytes from the current place leaves the file where it is and yields its offset.
  uint64_t FilePosition() { return reader_.Seek(0, FileReader::FromCurrent); }

  TempFolder folder_;
  // folder_ has to be declared before this member, whose initializer asks it for the path.
  fs::path path_ = folder_.Path("song.wav");
  // Has to be declared before decoder_, which is built on it and shares it: members are
  // constructed in this order and destroyed in reverse.
  FileReader reader_;
  WavDecoder decoder_{reader_};
  StreamInfo info_;
  uint32_t totalSamples_ = 0;
};

// ---- Open ----

struct OpenCase {
  // Becomes part of the gtest name, so it must be unique and hold no spaces or punctuation.
  std::string name;
  std::vector<uint8_t> bytes;
  // When false, the expected values after it are not compared.
  bool accepted = false;
  int32_t channels = 0;
  int32_t sampleRate = 0;
  // Byte rate times eight over 1000, cut to a whole number: 176400 bytes a second give 1411.
  int32_t bitrateKbps = 0;
  // Width of the samples handed out. The converted cases here give 16 bits, whether the file holds
  // 24-bit PCM or 4-bit ADPCM.
  int outputBits = 0;
  // Counted in frames, not per channel: 4000 bytes of 16-bit stereo are 1000.
  uint32_t totalSamples = 0;
  // Offset of the first sample byte from the start of the file.
  uint64_t dataStart = 0;
  uint32_t dataSize = 0;
  bool converted = false;
};

// gtest finds this through argument-dependent lookup and prints the name when a case fails;
// without it the message would show the raw bytes of the object.
void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.name;
}

// Leaves accepted at false and the expected values at zero.
OpenCase Refused(std::string name, std::vector<uint8_t> bytes) {
  return OpenCase{.name = std::move(name), .bytes = std::move(bytes)};
}

// Builds the table for AcceptsOrRefuses: first files that must open, with their expected values,
// then files that must be refused. Many of the refused ones break one thing in an otherwise plain
// file, which ties the refusal to that rule.
std::vector<OpenCase> OpenCases() {
  std::vector<OpenCase> cases;
  // The baseline for the other cases: 4000 bytes at 4 a frame are 1000 frames, starting at offset
  // 44.
  cases.push_back({.name = "Pcm16Stereo",
                   .bytes = RiffBuilder().FmtPcm(2, 44100, 16).Data(Pattern(4000)).Bytes(),
                   .accepted = true,
                   .channels = 2,
                   .sampleRate = 44100,
                   .bitrateKbps = 1411,
                   .outputBits = 16,
                   .totalSamples = 1000,
                   .dataStart = kPlainDataStart,
                   .dataSize = 4000});
  // Nine bytes of LIST and no pad byte: the chunk is skipped by its size exactly.
  cases.push_back(
      {.name = "ListBeforeFmt",
       .bytes =
           RiffBuilder().Chunk("LIST", Pattern(9)).FmtPcm(1, 11025, 8).Data(Pattern(1000)).Bytes(),
       .accepted = true,
       .channels = 1,
       .sampleRate = 11025,
       .bitrateKbps = 88,
       .outputBits = 8,
       .totalSamples = 1000,
       .dataStart = kPlainDataStart + kChunkHeaderBytes + 9,
       .dataSize = 1000});
  // An empty data chunk does not end the search: its 8-byte header is passed over and the samples
  // start at 44 + 8 = 52.
  cases.push_back({.name = "EmptyDataThenSecondData",
                   .bytes = RiffBuilder().FmtPcm(1, 22050, 16).Data({}).Data(Pattern(200)).Bytes(),
                   .accepted = true,
                   .channels = 1,
                   .sampleRate = 22050,
                   .bitrateKbps = 352,
                   .outputBits = 16,
                   .totalSamples = 100,
                   .dataStart = kPlainDataStart + kChunkHeaderBytes,
                   .dataSize = 200});
  // The three stray bytes move the "data" id to offset 39, where no chunk header is due after the
  // format; the samples follow at 47.
  cases.push_back(
      {.name = "JunkAtOddOffsetBeforeData",
       .bytes = RiffBuilder().FmtPcm(2, 8000, 8).RawBytes({1, 2, 3}).Data(Pattern(600)).Bytes(),
       .accepted = true,
       .channels = 2,
       .sampleRate = 8000,
       .bitrateKbps = 128,
       .outputBits = 8,
       .totalSamples = 300,
       .dataStart = kPlainDataStart + 3,
       .dataSize = 600});
  // The header promises 100000 bytes but the file holds 400, so size and length both come from
  // what is there: 400 / 4 = 100 frames.
  cases.push_back(
      {.name = "DataSizeBeyondFileIsClamped",
       .bytes =
           RiffBuilder().FmtPcm(2, 44100, 16).ChunkDeclaring("data", 100000, Pattern(400)).Bytes(),
       .accepted = true,
       .channels = 2,
       .sampleRate = 44100,
       .bitrateKbps = 1411,
       .outputBits = 16,
       .totalSamples = 100,
       .dataStart = kPlainDataStart,
       .dataSize = 400});
  // A block alignment of 4096 is still taken, while BlockAlign5000 below is refused. The length
  // does not depend on it here: 100 frames come from 4 bytes a frame, two channels of 16 bits.
  cases.push_back(
      {.name = "BlockAlignAtLimit",
       .bytes = RiffBuilder().Fmt(1, 2, 44100, 176400, 4096, 16).Data(Pattern(400)).Bytes(),
       .accepted = true,
       .channels = 2,
       .sampleRate = 44100,
       .bitrateKbps = 1411,
       .outputBits = 16,
       .totalSamples = 100,
       .dataStart = kPlainDataStart,
       .dataSize = 400});
  // 24-bit PCM is converted, but its length still comes from its frame size.
  cases.push_back(
      {.name = "Pcm24StereoConverted",
       .bytes = RiffBuilder().Fmt(1, 2, 44100, 264600, 6, 24).Data(Pattern(6000)).Bytes(),
       .accepted = true,
       .channels = 2,
       .sampleRate = 44100,
       .bitrateKbps = 2116,
       .outputBits = 16,
       .totalSamples = 1000,
       .dataStart = kPlainDataStart,
       .dataSize = 6000,
       .converted = true});
  // The "fact" count wins over the length of the data: three blocks hold 3 * 505 = 1515 samples,
  // yet 1234 is reported. The 12 in dataStart is the whole "fact" chunk, its header and a
  // four-byte count.
  cases.push_back({.name = "ImaWithFact",
                   .bytes = ImaFile().Fact(1234).Data(ImaBlocks(3)).Bytes(),
                   .accepted = true,
                   .channels = 1,
                   .sampleRate = kImaRate,
                   .bitrateKbps = 32,
                   .outputBits = 16,
                   .totalSamples = 1234,
                   .dataStart = kRiffHeaderBytes + kImaFmtChunkBytes + 12 + kChunkHeaderBytes,
                   .dataSize = 768,
                   .converted = true});
  // 8192 bytes at 4055 bytes a second: two whole seconds.
  cases.push_back({.name = "ImaWithoutFactTakesWholeSeconds",
                   .bytes = ImaFile().Data(ImaBlocks(32)).Bytes(),
                   .accepted = true,
                   .channels = 1,
                   .sampleRate = kImaRate,
                   .bitrateKbps = 32,
                   .outputBits = 16,
                   .totalSamples = 2 * kImaRate,
                   .dataStart = kRiffHeaderBytes + kImaFmtChunkBytes + kChunkHeaderBytes,
                   .dataSize = 8192,
                   .converted = true});

  // An odd-sized chunk followed by its pad byte, as the RIFF rules want it.
  cases.push_back({.name = "PadByteAfterOddChunkBeforeFmt",
                   .bytes = RiffBuilder()
                                .Chunk("junk", Pattern(9))
                                .RawBytes({0})
                                .FmtPcm(2, 44100, 16)
                                .Data(Pattern(400))
                                .Bytes(),
                   .accepted = true,
                   .channels = 2,
                   .sampleRate = 44100,
                   .bitrateKbps = 1411,
                   .outputBits = 16,
                   .totalSamples = 100,
                   .dataStart = kPlainDataStart + kChunkHeaderBytes + 10,
                   .dataSize = 400});
  // The word "metadata" inside a comment is not the data chunk: the LIST is skipped whole.
  cases.push_back({.name = "MetadataWordInListBeforeData",
                   .bytes = RiffBuilder()
                                .FmtPcm(2, 44100, 16)
                                .Chunk("LIST", ListInfo("ICMT", "all the metadata we have"))
                                .Data(Pattern(400))
                                .Bytes(),
                   .accepted = true,
                   .channels = 2,
                   .sampleRate = 44100,
                   .bitrateKbps = 1411,
                   .outputBits = 16,
                   .totalSamples = 100,
                   .dataStart = kPlainDataStart + kChunkHeaderBytes +
                                ListInfo("ICMT", "all the metadata we have").size(),
                   .dataSize = 400});
  // A chunk whose size runs past the end of the file: "data" is searched for byte by byte.
  cases.push_back({.name = "BrokenChunkSizeFallsBackToTheByteSearch",
                   .bytes = RiffBuilder()
                                .FmtPcm(1, 8000, 16)
                                .ChunkDeclaring("LIST", 100000, Pattern(20, 5))
                                .Data(Pattern(400))
                                .Bytes(),
                   .accepted = true,
                   .channels = 1,
                   .sampleRate = 8000,
                   .bitrateKbps = 128,
                   .outputBits = 16,
                   .totalSamples = 200,
                   .dataStart = kPlainDataStart + kChunkHeaderBytes + 20,
                   .dataSize = 400});
  // The samples start at 12 + 8 = 20, and the format is still found behind them.
  cases.push_back({.name = "DataBeforeFmt",
                   .bytes = RiffBuilder().Data(Pattern(400)).FmtPcm(2, 44100, 16).Bytes(),
                   .accepted = true,
                   .channels = 2,
                   .sampleRate = 44100,
                   .bitrateKbps = 1411,
                   .outputBits = 16,
                   .totalSamples = 100,
                   .dataStart = kRiffHeaderBytes + kChunkHeaderBytes,
                   .dataSize = 400});
  // RF64 and BW64 take the data size from "ds64" (here less than the file holds, to show it).
  for (const char* form : {"RF64", "BW64"}) {
    // Half of the 4000 bytes count, so the length is 2000 / 4 = 500 frames. The samples start at
    // 12 + 36 + 24 + 8 = 80.
    cases.push_back({.name = std::string(form) + "TakesTheDataSizeFromDs64",
                     .bytes = LargeFormFile(form, 2000),
                     .accepted = true,
                     .channels = 2,
                     .sampleRate = 44100,
                     .bitrateKbps = 1411,
                     .outputBits = 16,
                     .totalSamples = 500,
                     .dataStart = kRiffHeaderBytes + kChunkHeaderBytes + kDs64Bytes +
                                  kPcmFmtChunkBytes + kChunkHeaderBytes,
                     .dataSize = 2000});
  }
  // The upper end of the accepted channel counts, one below the refused NineChannels. A frame is
  // 16 bytes, so 1600 bytes make 100 frames.
  cases.push_back({.name = "EightChannels",
                   .bytes = RiffBuilder().FmtPcm(8, 48000, 16).Data(Pattern(1600)).Bytes(),
                   .accepted = true,
                   .channels = 8,
                   .sampleRate = 48000,
                   .bitrateKbps = 6144,
                   .outputBits = 16,
                   .totalSamples = 100,
                   .dataStart = kPlainDataStart,
                   .dataSize = 1600});

  auto truncated = RiffBuilder().FmtPcm(2, 44100, 16).Data(Pattern(40)).Bytes();
  // Ten bytes end inside the 12-byte RIFF header.
  truncated.resize(10);
  cases.push_back(Refused("TruncatedRiffHeader", truncated));
  cases.push_back(Refused("HeaderOnly", RiffBuilder().Bytes()));
  auto rifx = RiffBuilder().FmtPcm(2, 44100, 16).Data(Pattern(40)).Bytes();
  // Turns the leading "RIFF" into "RIFX" and leaves the rest of the file valid.
  rifx[3] = 'X';
  cases.push_back(Refused("NotRiff", rifx));
  cases.push_back(
      Refused("NotWave", RiffBuilder("WAVX").FmtPcm(2, 44100, 16).Data(Pattern(40)).Bytes()));
  auto shortFmt = RiffBuilder::FmtBody(1, 2, 44100, 176400, 4, 16);
  // The common part of a format body is 16 bytes; this one stops just before the bits per sample.
  shortFmt.resize(14);
  cases.push_back(
      Refused("FmtBodyOf14Bytes", RiffBuilder().Chunk("fmt ", shortFmt).Data(Pattern(40)).Bytes()));
  cases.push_back(
      Refused("FmtBodyBeyondFile",
              RiffBuilder()
                  .ChunkDeclaring("fmt ", 100000, RiffBuilder::FmtBody(1, 2, 44100, 176400, 4, 16))
                  .Data(Pattern(40))
                  .Bytes()));
  // Ahead of the format, a chunk size past the end of the file is fatal. After it, the byte search
  // for "data" takes over, as BrokenChunkSizeFallsBackToTheByteSearch shows.
  cases.push_back(Refused("ChunkBeforeFmtRunsPastEnd", RiffBuilder()
                                                           .ChunkDeclaring("LIST", 5000, Pattern(4))
                                                           .FmtPcm(2, 44100, 16)
                                                           .Data(Pattern(40))
                                                           .Bytes()));
  cases.push_back(Refused("BlockAlign0",
                          RiffBuilder().Fmt(1, 2, 44100, 176400, 0, 16).Data(Pattern(40)).Bytes()));
  cases.push_back(
      Refused("BlockAlign5000",
              RiffBuilder().Fmt(1, 2, 44100, 176400, 5000, 16).Data(Pattern(40)).Bytes()));
  cases.push_back(Refused("Channels0",
                          RiffBuilder().Fmt(1, 0, 44100, 176400, 4, 16).Data(Pattern(40)).Bytes()));
  cases.push_back(
      Refused("SampleRate0", RiffBuilder().Fmt(1, 2, 0, 176400, 4, 16).Data(Pattern(40)).Bytes()));
  cases.push_back(
      Refused("UnknownFormatTag",
              RiffBuilder().Fmt(0x1234, 2, 44100, 176400, 4, 16).Data(Pattern(40)).Bytes()));
  // Without a "fact" chunk the length of a compressed source comes from its byte rate, and a rate
  // of zero yields no length.
  cases.push_back(Refused("ConvertedWithoutByteRate", RiffBuilder()
                                                          .Fmt(kWaveFormatImaAdpcm, 1, kImaRate, 0,
                                                               kImaBlockAlign, 4, kImaExtra)
                                                          .Data(ImaBlocks(2))
                                                          .Bytes()));
  cases.push_back(
      Refused("NoDataChunk",
              RiffBuilder().FmtPcm(2, 44100, 16).Chunk("LIST", {'I', 'N', 'F', 'O'}).Bytes()));
  // Unlike EmptyDataThenSecondData, no later chunk brings any samples.
  cases.push_back(
      Refused("OnlyEmptyDataChunks", RiffBuilder().FmtPcm(2, 44100, 16).Data({}).Data({}).Bytes()));
  // 180 bytes are ten whole frames of 18, so the channel count is all that stands against this
  // file.
  cases.push_back(
      Refused("NineChannels", RiffBuilder().FmtPcm(9, 8000, 16).Data(Pattern(180)).Bytes()));
  // A header claiming 18408 channels with a small block alignment.
  cases.push_back(
      Refused("EighteenThousandChannels",
              RiffBuilder().Fmt(1, 18408, 44100, 176400, 4, 16).Data(Pattern(40)).Bytes()));
  // Eight bytes instead of the usual four. The file is refused even for PCM, whose length could be
  // had from the data size.
  const std::vector<uint8_t> longFact = {0x10, 0, 0, 0, 0, 0, 0, 0};
  cases.push_back(Refused(
      "PcmFactOf8Bytes",
      RiffBuilder().FmtPcm(2, 44100, 16).Chunk("fact", longFact).Data(Pattern(40)).Bytes()));
  cases.push_back(
      Refused("ImaFactOf8Bytes", ImaFile().Chunk("fact", longFact).Data(ImaBlocks(2)).Bytes()));
  return cases;
}

class WavDecoderOpenTest : public WavDecoderTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WavDecoderOpenTest, AcceptsOrRefuses) {
  const OpenCase& c = GetParam();
  // Asserted rather than expected, since the checks below make no sense after the wrong outcome.
  ASSERT_EQ(Open(c.bytes), c.accepted);
  if (!c.accepted) {
    // Nothing stays open after a refusal.
    EXPECT_FALSE(reader_.IsOpen());
    EXPECT_EQ(decoder_.DataSize(), 0u);
    return;
  }
  EXPECT_TRUE(reader_.IsOpen());
  EXPECT_EQ(info_.channels, c.channels);
  EXPECT_EQ(info_.sampleRate, c.sampleRate);
  EXPECT_EQ(info_.bitrateKbps, c.bitrateKbps);
  EXPECT_EQ(totalSamples_, c.totalSamples);
  EXPECT_EQ(decoder_.DataStart(), c.dataStart);
  EXPECT_EQ(decoder_.DataSize(), c.dataSize);
  EXPECT_EQ(decoder_.IsConverted(), c.converted);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), c.outputBits);
}

// The lambda names each test after its case, where gtest would otherwise use an index.
INSTANTIATE_TEST_SUITE_P(Files, WavDecoderOpenTest, ::testing::ValuesIn(OpenCases()),
                         [](const auto& param) { return param.param.name; });

TEST_F(WavDecoderTest, CloseReleasesTheFile) {
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(2, 44100, 16).Data(Pattern(400))));
  decoder_.Close();
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(decoder_.DataStart(), 0u);
  EXPECT_EQ(decoder_.DataSize(), 0u);
  EXPECT_FALSE(decoder_.IsConverted());
}

// ---- Decode step ----

TEST_F(WavDecoderTest, PcmPassesThroughBitForBitAcrossBuffers) {
  // Four full buffers of 1024 and a rest of 4 bytes, which is a single frame.
  const auto data = Pattern(4100);
  // The chunk after the data must not be played.
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(2, 44100, 16).Data(data).Chunk("LIST", Pattern(300, 7))));
  FakeDecodeHost host(1024);
  // Switches on the host's lock checking at the preamp; misplacedLockCalls has to stay zero at the
  // end.
  host.checkLockAtPreamp = true;

  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  ASSERT_EQ(host.submitted.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(host.submitted[i].size(), 1024u) << "buffer " << i;
  }
  EXPECT_EQ(host.submitted[4].size(), 4u);
  EXPECT_EQ(host.AllSubmitted(), data);
  // For PCM the step submits the short last buffer itself, so none is left for the engine to
  // drain.
  EXPECT_FALSE(host.HoldsBuffer());
  EXPECT_EQ(host.preampBytes, data.size());
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

TEST_F(WavDecoderTest, StopRequestEndsTheStepAndPlayResumesWhereItStopped) {
  const auto data = Pattern(3000);
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(1, 8000, 16).Data(data)));
  FakeDecodeHost host(1000);

  // A stop that is already pending ends the step before anything is submitted.
  host.stop = true;
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Stopped);
  EXPECT_TRUE(host.submitted.empty());

  host.stop = false;
  // Raises the stop during the first submit, so exactly one buffer of 1000 bytes goes out.
  host.onSubmit = [&] { host.stop = true; };
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Stopped);
  ASSERT_EQ(host.submitted.size(), 1u);

  host.stop = false;
  host.onSubmit = nullptr;
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  // The pieces of all three steps join up to the source, so each step went on where the one before
  // left off.
  EXPECT_EQ(host.AllSubmitted(), data);
}

TEST_F(WavDecoderTest, PendingSeekDropsHeldBufferAndRestartsAtTheNewPosition) {
  const auto data = Pattern(8000);  // one second of 16-bit mono at 4000 Hz
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(1, 4000, 16).Data(data)));
  FakeDecodeHost host(1000);
  host.checkLockAtPreamp = true;
  host.onSubmit = [&] {
    host.onSubmit = nullptr;
    // What the engine's SeekTo does while the decode thread is between buffers, with a
    // partly filled buffer held.
    ScopedLock guard(host.DecoderLock());
    // 500 ms at 4000 Hz is frame 2000, which is byte 4000 of the data.
    ASSERT_EQ(decoder_.Seek(500), std::optional<uint32_t>(2000));
    // Marks ten bytes as filled from the old position. If the step kept them, they would turn up
    // in the output between the two expected pieces.
    host.HeldBuffer().filled = 10;
    // Set while the lock is still held, so that the new file position and the flag change
    // together.
    host.seekPending = true;
  };

  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  EXPECT_EQ(host.seeksTaken, 1);
  // One buffer from before the seek, then bytes 4000 to 7999 and nothing from between.
  EXPECT_EQ(host.AllSubmitted(), Concat(Slice(data, 0, 1000), Slice(data, 4000, 4000)));
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

TEST_F(WavDecoderTest, FileTruncatedAfterOpenEndsWithWhatWasRead) {
  const auto data = Pattern(4000);
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(2, 44100, 16).Data(data)));
  // Open recorded 4000 bytes, but 1500 are left to read: one full buffer of 1024 and 476 more.
  fs::resize_file(path_, decoder_.DataStart() + 1500);
  FakeDecodeHost host(1024);

  // Running out of file early counts as a normal end.
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  EXPECT_EQ(host.AllSubmitted(), Slice(data, 0, 1500));
}

TEST_F(WavDecoderTest, ConvertedSourceDeliversEveryBlockInOrder) {
  // Distinct values, so that a swapped, lost or repeated block shows in the check below.
  const std::vector<int16_t> firstSamples = {1000, -2000, 3000};
  ASSERT_TRUE(Open(ImaFile().Data(ImaBlocks(firstSamples))));
  FakeDecodeHost host(1024);
  host.checkLockAtPreamp = true;

  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  // The last buffer may still be held: the engine's drain submits it.
  const auto pcm = host.Delivered();
  // Three blocks of 505 samples at two bytes each: 3030 bytes.
  ASSERT_EQ(pcm.size(), firstSamples.size() * kImaSamplesPerBlock * 2);
  for (size_t block = 0; block < firstSamples.size(); ++block) {
    // The header sample of an IMA block comes out unchanged as its first sample, so the order can
    // be checked without a second decoder.
    EXPECT_EQ(static_cast<int16_t>(ReadLe16(&pcm[block * kImaSamplesPerBlock * 2])),
              firstSamples[block])
        << "block " << block;
  }
  EXPECT_EQ(host.preampBytes, pcm.size());
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

// ---- Seek ----

TEST_F(WavDecoderTest, PcmSeekLandsOnTheFrameOfTheRequestedTime) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    int32_t ms;
    // Empty where the seek must be refused.
    std::optional<uint32_t> frame;
  };
  const Case cases[] = {
      {2, 44100, 16, 0, 0},
      {2, 44100, 16, 1, 44},  // 44.1 frames, truncated
      {2, 44100, 16, 333, 14685},
      {1, 8000, 8, 125, 1000},
      {2, 22050, 8, 999, 22027},
      {1, 8000, 16, 1000, 8000},          // the very end of the data may be reached
      {1, 8000, 16, 1001, std::nullopt},  // beyond it not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.channels << "x" << c.bits << " at " << c.rate << " Hz, " << c.ms << " ms");
    // Bytes a frame. The data is rate * blockAlign long, exactly one second, which is why 1000 ms
    // is its end and 1001 ms lies past it.
    const uint32_t blockAlign = c.channels * c.bits / 8u;
    ASSERT_TRUE(
        Open(RiffBuilder().FmtPcm(c.channels, c.rate, c.bits).Data(Pattern(c.rate * blockAlign))));
    EXPECT_EQ(decoder_.Seek(c.ms), c.frame);
    if (c.frame) {
      // Frame 14685 of 16-bit stereo, for example, lies 14685 * 4 = 58740 bytes into the data.
      EXPECT_EQ(FilePosition(), decoder_.DataStart() + uint64_t{*c.frame} * blockAlign);
    }
    decoder_.Close();
  }
}

TEST_F(WavDecoderTest, CompressedSeekLandsOnBlockBoundaryButReportsTheRequestedTime) {
  struct Case {
    int32_t ms;
    // Time times sample rate, not the start of the block reached: 999 ms reports 7992, although
    // block 15 begins at sample 15 * 505 = 7575.
    std::optional<uint32_t> frame;
    // Compressed data can be entered only at a block header, so the byte offset is cut to whole
    // blocks: 999 * 4055 / 1000 = 4050, 4050 / 256 = 15, and 15 * 256 = 3840.
    uint32_t offset;
  };
  const Case cases[] = {
      {0, 0, 0},
      {999, 7992, 3840},        // 4050 bytes, down to 15 blocks
      {1000, 8000, 3840},       // 4055 bytes, still 15 blocks
      {1500, 12000, 5888},      // 6082 bytes, 23 blocks
      {2600, std::nullopt, 0},  // 41 blocks, the data has 40
  };
  // 40 blocks are 10240 bytes; 2600 ms asks for byte 10543, past their end.
  ASSERT_TRUE(Open(ImaFile().Data(ImaBlocks(40))));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ms << " ms");
    EXPECT_EQ(decoder_.Seek(c.ms), c.frame);
    if (c.frame) {
      EXPECT_EQ(FilePosition(), decoder_.DataStart() + c.offset);
    }
  }
}

// Sample rate (or byte rate) times milliseconds passes 2^32 a minute or two into a song.
TEST_F(WavDecoderTest, SeeksFarIntoLongFiles) {
  struct Case {
    const char* name;
    // The header without its "data" chunk, which the loop adds.
    RiffBuilder format;
    uint32_t dataBytes;
    int32_t ms;
    // For the PCM case 44100 * 100000 = 4410000000, above 2^32 = 4294967296. A product kept in 32
    // bits would wrap and give frame 115032.
    uint32_t frame;
    uint64_t offset;
  };
  const Case cases[] = {
      {"pcm 100 s", RiffBuilder().FmtPcm(2, 44100, 16), 18000000, 100000, 4410000, 17640000},
      // 4055 x 1100 = 4460500 bytes, down to 17423 blocks of 256.
      {"ima 1100 s", ImaFile(), 4500000, 1100000, 8800000, 4460288},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The samples are a hole in a sparse file: only the headers take room on disk.
    RiffBuilder builder = c.format;
    builder.ChunkDeclaring("data", c.dataBytes, {});
    builder.WriteTo(path_);
    // Stretches the file to the declared length, since a data size beyond the end of the file
    // would be clamped.
    fs::resize_file(path_, builder.Bytes().size() + c.dataBytes);
    ASSERT_TRUE(decoder_.Open(path_.u16string(), info_, totalSamples_));
    ASSERT_EQ(decoder_.DataSize(), c.dataBytes);

    EXPECT_EQ(decoder_.Seek(c.ms), std::optional<uint32_t>(c.frame));
    EXPECT_EQ(FilePosition(), decoder_.DataStart() + c.offset);
    decoder_.Close();
  }
}

// A damaged header can claim any rate: a frame count past 32 bits must not wrap around to a
// place inside the data (2^31 Hz for 2 s is frame 2^32, which wrapped to the first frame).
TEST_F(WavDecoderTest, SeekToAFrameNoDataCanHoldIsRefused) {
  struct Case {
    // The largest rate times the largest time stays just under 2^63, so a 64-bit product can hold
    // it.
    uint32_t rate;
    int32_t ms;
  };
  const Case cases[] = {
      {2147483648u, 2000},        // frame 2^32
      {671099665u, 210570},       // frame 1.4e11, found by fuzzing
      {4294967295u, 2147483647},  // the largest of both
      {8000, -1},                 // before the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.ms << " ms");
    // One byte a frame, so the data holds just 64 frames.
    ASSERT_TRUE(Open(RiffBuilder().FmtPcm(1, c.rate, 8).Data(Pattern(64))));
    const uint64_t before = FilePosition();
    EXPECT_EQ(decoder_.Seek(c.ms), std::nullopt);
    // A refused seek must not move the file, or playback would go on from the wrong place.
    EXPECT_EQ(FilePosition(), before);
    decoder_.Close();
  }
}

// Seeks, plays to the end and rewinds; the whole data must then come out of the file that is still
// open.
TEST_F(WavDecoderTest, RewindReturnsToTheFirstSample) {
  const auto data = Pattern(2000);
  ASSERT_TRUE(Open(RiffBuilder().FmtPcm(1, 1000, 16).Data(data)));
  // 600 ms at 1000 Hz is frame 600 or byte 1200, which leaves 800 bytes to play.
  ASSERT_TRUE(decoder_.Seek(600).has_value());
  FakeDecodeHost partial(4096);
  ASSERT_EQ(decoder_.DecodeStep(partial), DecodeResult::Ended);
  ASSERT_EQ(partial.AllSubmitted(), Slice(data, 1200, 800));

  EXPECT_TRUE(decoder_.Rewind());
  EXPECT_EQ(FilePosition(), decoder_.DataStart());
  FakeDecodeHost whole(4096);
  EXPECT_EQ(decoder_.DecodeStep(whole), DecodeResult::Ended);
  EXPECT_EQ(whole.AllSubmitted(), data);
}

}  // namespace
}  // namespace qv
