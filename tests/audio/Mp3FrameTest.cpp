#include "audio/Mp3Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/FileReader.h"
#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

// ---- ParseFrameHeader ----

struct HeaderCase {
  std::string name;
  HeaderBytes bytes;
  std::optional<Mp3FrameHeader> expected;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << c.name;
}

Mp3FrameHeader Expect(int32_t version, int32_t layer, int32_t channels, int32_t rate,
                      int32_t bitrate, int32_t frameBytes, int32_t samples) {
  return Mp3FrameHeader{version, layer, channels, rate, bitrate, frameBytes, samples};
}

class ParseFrameHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseFrameHeaderTest, ParsesOrRefuses) {
  const HeaderCase& c = GetParam();
  const auto header = ParseFrameHeader(c.bytes.data());
  ASSERT_EQ(header.has_value(), c.expected.has_value());
  if (!header) {
    return;
  }
  EXPECT_EQ(header->mpegVersion, c.expected->mpegVersion);
  EXPECT_EQ(header->layer, c.expected->layer);
  EXPECT_EQ(header->channels, c.expected->channels);
  EXPECT_EQ(header->sampleRate, c.expected->sampleRate);
  EXPECT_EQ(header->bitrateKbps, c.expected->bitrateKbps);
  EXPECT_EQ(header->frameBytes, c.expected->frameBytes);
  EXPECT_EQ(header->samplesPerFrame, c.expected->samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ParseFrameHeaderTest,
    ::testing::Values(
        // 144000 x 128 / 44100 = 417.96, truncated.
        HeaderCase{"Mpeg1Layer3", kMpeg1Stereo, Expect(1, 3, 2, 44100, 128, 417, 1152)},
        HeaderCase{"Mpeg1Layer3Padded", kMpeg1StereoPadded, Expect(1, 3, 2, 44100, 128, 418, 1152)},
        HeaderCase{"Mpeg1Layer3Mono", kMpeg1Mono, Expect(1, 3, 1, 44100, 128, 417, 1152)},
        HeaderCase{"Mpeg1Layer3At48k", kMpeg1Stereo48k, Expect(1, 3, 2, 48000, 128, 384, 1152)},
        HeaderCase{
            "Mpeg1Layer3Top", {0xFF, 0xFB, 0xE8, 0x40}, Expect(1, 3, 2, 32000, 320, 1440, 1152)},
        // Layer I counts 4-byte slots: (12000 x 448 / 32000 + 1) x 4.
        HeaderCase{
            "Mpeg1Layer1Padded", {0xFF, 0xFF, 0xEA, 0x00}, Expect(1, 1, 2, 32000, 448, 676, 384)},
        HeaderCase{
            "Mpeg1Layer2", {0xFF, 0xFD, 0xE4, 0x00}, Expect(1, 2, 2, 48000, 384, 1152, 1152)},
        HeaderCase{"Mpeg2Layer3", kMpeg2Stereo, Expect(2, 3, 2, 22050, 64, 208, 576)},
        HeaderCase{"Mpeg2Layer3Mono", kMpeg2Mono, Expect(2, 3, 1, 22050, 64, 208, 576)},
        HeaderCase{
            "Mpeg2Layer1Padded", {0xFF, 0xF7, 0xEA, 0x00}, Expect(2, 1, 2, 16000, 256, 772, 384)},
        HeaderCase{"Mpeg2Layer2", {0xFF, 0xF5, 0xE4, 0x00}, Expect(2, 2, 2, 24000, 160, 960, 1152)},
        HeaderCase{"Mpeg25Layer3", kMpeg25Stereo, Expect(3, 3, 2, 11025, 32, 208, 576)},
        HeaderCase{
            "Mpeg25Layer3Lowest", {0xFF, 0xE3, 0x18, 0xC0}, Expect(3, 3, 1, 8000, 8, 72, 576)},
        // Version bits 01 count as MPEG-2.5 too.
        HeaderCase{"VersionBits01", {0xFF, 0xEB, 0x50, 0x00}, Expect(3, 3, 2, 11025, 40, 261, 576)},
        HeaderCase{
            "Mpeg25Layer2Padded", {0xFF, 0xE5, 0xEA, 0x00}, Expect(3, 2, 2, 8000, 160, 2881, 1152)},
        HeaderCase{"BadFirstSyncByte", {0xFE, 0xFB, 0x90, 0x00}, std::nullopt},
        HeaderCase{"BadSyncBitsInSecondByte", {0xFF, 0xDB, 0x90, 0x00}, std::nullopt},
        HeaderCase{"ReservedLayer", {0xFF, 0xF9, 0x90, 0x00}, std::nullopt},
        HeaderCase{"FreeFormat", {0xFF, 0xFB, 0x00, 0x00}, std::nullopt},
        HeaderCase{"BitrateIndex15", {0xFF, 0xFB, 0xF0, 0x00}, std::nullopt},
        HeaderCase{"RateIndex11", {0xFF, 0xFB, 0x9C, 0x00}, std::nullopt}),
    [](const auto& param) { return param.param.name; });

// ---- IsPlausibleHeaderStart ----

struct PlausibleCase {
  std::string name;
  std::array<uint8_t, 3> bytes;
  bool plausible;
};

void PrintTo(const PlausibleCase& c, std::ostream* out) {
  *out << c.name;
}

class PlausibleHeaderTest : public ::testing::TestWithParam<PlausibleCase> {};

TEST_P(PlausibleHeaderTest, TestsTheFirstThreeBytes) {
  EXPECT_EQ(IsPlausibleHeaderStart(GetParam().bytes.data()), GetParam().plausible);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PlausibleHeaderTest,
    ::testing::Values(PlausibleCase{"Mpeg1Layer3", {0xFF, 0xFB, 0x90}, true},
                      PlausibleCase{"LowestAccepted", {0xFF, 0xE2, 0x10}, true},
                      PlausibleCase{"HighestAccepted", {0xFF, 0xFF, 0xEB}, true},
                      PlausibleCase{"FirstByteNotFF", {0xFE, 0xFB, 0x90}, false},
                      PlausibleCase{"SecondByteBelowE0", {0xFF, 0xDF, 0x90}, false},
                      PlausibleCase{"LayerBits00", {0xFF, 0xF9, 0x90}, false},
                      PlausibleCase{"ThirdByteF0", {0xFF, 0xFB, 0xF0}, false},
                      PlausibleCase{"ThirdByteBelow10", {0xFF, 0xFB, 0x0F}, false},
                      PlausibleCase{"RateBits11", {0xFF, 0xFB, 0x9C}, false}),
    [](const auto& param) { return param.param.name; });

TEST(StreamKindOfTest, DecodesVersionAndLayerFromSecondByte) {
  struct Case {
    uint8_t secondByte;
    int32_t version;
    int32_t layer;
  };
  for (const Case& c : {Case{0xFB, 1, 3}, Case{0xFD, 1, 2}, Case{0xFF, 1, 1}, Case{0xF3, 2, 3},
                        Case{0xE3, 3, 3}, Case{0xEB, 3, 3}}) {
    const Mp3StreamKind kind = StreamKindOf(c.secondByte);
    EXPECT_EQ(kind.mpegVersion, c.version) << int{c.secondByte};
    EXPECT_EQ(kind.layer, c.layer) << int{c.secondByte};
  }
}

// ---- FindFrameStart ----

class FindFrameStartTest : public ::testing::Test {
 protected:
  // Zeros with the given headers written at their offsets.
  void WriteFile(size_t size, const std::vector<std::pair<size_t, HeaderBytes>>& headers) {
    std::vector<uint8_t> bytes(size, 0);
    for (const auto& [offset, header] : headers) {
      for (size_t i = 0; i < header.size() && offset + i < size; ++i) {
        bytes[offset + i] = header[i];
      }
    }
    WriteFileBytes(path_, bytes);
    ASSERT_TRUE(reader_.Open(path_.u16string()));
  }

  uint64_t Position() { return reader_.Seek(0, FileReader::FromCurrent); }

  TempFolder folder_;
  std::filesystem::path path_ = folder_.Path("frames.mp3");
  FileReader reader_;
};

TEST_F(FindFrameStartTest, FindsHeadersAroundTheWindowBoundary) {
  // The first window holds bytes 0 to 511: a header from 509 on reaches past it.
  for (const size_t offset : {0u, 100u, 508u, 509u, 510u, 511u, 512u, 1021u, 1022u, 1500u}) {
    SCOPED_TRACE(offset);
    WriteFile(2000, {{offset, kMpeg1Stereo}});
    EXPECT_EQ(FindFrameStart(reader_, std::nullopt), offset);
    EXPECT_EQ(Position(), offset);
  }
}

TEST_F(FindFrameStartTest, SearchesFromTheCurrentPosition) {
  WriteFile(2000, {{50, kMpeg1Stereo}, {700, kMpeg1Stereo}});
  ASSERT_EQ(reader_.Seek(51, FileReader::FromBeginning), 51u);
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), 700u);
  EXPECT_EQ(Position(), 700u);
}

TEST_F(FindFrameStartTest, MatchesVersionAndLayerWhenGiven) {
  WriteFile(2000, {{20, kMpeg2Stereo}, {600, kMpeg1Stereo}});
  EXPECT_EQ(FindFrameStart(reader_, Mp3StreamKind{1, 3}), 600u);
  ASSERT_EQ(reader_.Seek(0, FileReader::FromBeginning), 0u);
  EXPECT_EQ(FindFrameStart(reader_, Mp3StreamKind{2, 3}), 20u);
  ASSERT_EQ(reader_.Seek(0, FileReader::FromBeginning), 0u);
  EXPECT_EQ(FindFrameStart(reader_, Mp3StreamKind{1, 2}), FileReader::kNoPosition);
}

TEST_F(FindFrameStartTest, NeedsAWholeHeaderBeforeTheEnd) {
  // The last four bytes hold a header: found.
  WriteFile(1300, {{1296, kMpeg1Stereo}});
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), 1296u);
  // Only three header bytes before the end: the search ends without a hit.
  WriteFile(1300, {{1297, kMpeg1Stereo}});
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), FileReader::kNoPosition);
}

TEST_F(FindFrameStartTest, ReturnsTheSentinelWithoutHeaders) {
  WriteFile(5000, {});
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), FileReader::kNoPosition);
  WriteFile(0, {});
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), FileReader::kNoPosition);
  reader_.Close();
  EXPECT_EQ(FindFrameStart(reader_, std::nullopt), FileReader::kNoPosition);
}

}  // namespace
}  // namespace qv
