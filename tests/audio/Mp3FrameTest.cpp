/*
 * Checks the MPEG audio header parser, the frame arithmetic built on it and the search for a
 * confirmed frame in a block of bytes. Header parsing and the search are table-driven: a case
 * struct holds the input and an optional result, and an empty optional means the code must refuse
 * the input. The arithmetic tests parse a header first and pass the result on, so they rely on
 * parsing being right. Frame lengths throughout are whole bytes, rounded down, with padding added
 * afterwards.
 */
#include "audio/Mp3Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

// ---- ParseFrameHeader ----

struct HeaderCase {
  std::string name;
  HeaderBytes bytes;
  // Empty when ParseFrameHeader must refuse the bytes.
  std::optional<Mp3FrameHeader> expected;
};

// GoogleTest finds this overload through the argument's namespace, so a failing case prints its
// name instead of a raw byte dump of the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << c.name;
}

// Fills the header by position, so the arguments must follow the declaration order of
// Mp3FrameHeader. They all share one type, and a swapped pair would still compile. Version 3
// stands for MPEG-2.5.
Mp3FrameHeader Expect(int32_t version, int32_t layer, int32_t channels, int32_t rate,
                      int32_t bitrate, int32_t frameBytes, int32_t samples) {
  return Mp3FrameHeader{version, layer, channels, rate, bitrate, frameBytes, samples};
}

class ParseFrameHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ParseFrameHeaderTest, ParsesOrRefuses) {
  const HeaderCase& c = GetParam();
  const auto header = ParseFrameHeader(c.bytes.data());
  // Has to be fatal: past this point both optionals are dereferenced, which is only valid when
  // both hold a value.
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

// MPEG-1 and MPEG-2 differ in Layer III: the latter has 576 samples per frame, so its length is
// 72000 x 64 / 22050 = 208.98, cut to 208. The six refused headers at the end each differ in a
// single byte from FF FB 90 00, which pins the refusal to one field. Case names become test names,
// so they must be unique and free of spaces and punctuation.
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

// ---- Free format, side information and frame limits ----

TEST(ParseAnyFrameHeaderTest, AcceptsFreeFormatWithoutALength) {
  // The high four bits of the third byte are the bitrate index, zero here for free format; the
  // 0x02 bit is padding.
  const HeaderBytes freeFormat = {0xFF, 0xFB, 0x02, 0x00};  // padded
  EXPECT_EQ(ParseFrameHeader(freeFormat.data()), std::nullopt);
  const auto header = ParseAnyFrameHeader(freeFormat.data());
  ASSERT_TRUE(header.has_value());
  EXPECT_TRUE(header->freeFormat);
  // Without a bitrate no length can be computed, so zero marks it as unknown until the distance to
  // the next header gives it.
  EXPECT_EQ(header->frameBytes, 0);
  EXPECT_EQ(header->bitrateKbps, 0);
  EXPECT_EQ(header->padding, 1);
  EXPECT_EQ(header->sampleRate, 44100);
  // Ordinary headers parse alike either way.
  EXPECT_EQ(ParseAnyFrameHeader(kMpeg1Stereo.data())->frameBytes, 417);
  EXPECT_FALSE(ParseAnyFrameHeader(kMpeg1Stereo.data())->freeFormat);
}

TEST(FrameArithmeticTest, BitrateForFrameBytesInvertsTheFrameLength) {
  struct Case {
    HeaderBytes header;
    int32_t frameBytes;
    int32_t bitrate;
  };
  for (const Case& c : {Case{kMpeg1Stereo, 417, 127}, Case{kMpeg1StereoPadded, 418, 127},
                        Case{kMpeg1Stereo, 1044, 319}, Case{kMpeg2Stereo, 208, 63},
                        Case{{0xFF, 0xFF, 0xEA, 0x00}, 676, 448}}) {
    const auto header = ParseAnyFrameHeader(c.header.data());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(BitrateForFrameBytes(*header, c.frameBytes), c.bitrate) << c.frameBytes;
  }
}

TEST(FrameArithmeticTest, SideInformationAndFrameLimitsFollowVersionAndChannels) {
  struct Case {
    HeaderBytes header;
    uint32_t sideInfo;
    int32_t shortest;
    int32_t longest;
  };
  // The limits match the lowest and highest Layer III bitrates, the upper one with a padding byte.
  // For MPEG-1 at 44100 Hz, 144000 x 32 / 44100 gives 104 and 144000 x 320 / 44100 gives 1044,
  // plus 1. MPEG-2 at 22050 Hz spans 8 to 160 kbps, hence 26 and 522 + 1.
  for (const Case& c : {Case{kMpeg1Stereo, 32, 104, 1045}, Case{kMpeg1Mono, 17, 104, 1045},
                        Case{kMpeg2Stereo, 17, 26, 523}, Case{kMpeg2Mono, 9, 26, 523},
                        Case{kMpeg25Stereo, 17, 52, 1045}}) {
    const auto header = ParseFrameHeader(c.header.data());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(SideInfoBytes(*header), c.sideInfo);
    EXPECT_EQ(MinFrameBytes(*header), c.shortest);
    EXPECT_EQ(MaxFrameBytes(*header), c.longest);
  }
}

// ---- FindConfirmedFrame ----

struct ConfirmCase {
  std::string name;
  std::vector<uint8_t> bytes;
  // True when nothing follows these bytes, so a missing successor is final and not just unread.
  bool dataEnds;
  std::optional<size_t> offset;
  // Compared only when a frame is expected, so refused cases leave it at zero.
  int32_t frameBytes = 0;
};

void PrintTo(const ConfirmCase& c, std::ostream* out) {
  *out << c.name;
}

// Takes the first vector by value, so the appended bytes go into a copy of its own.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  Append(a, b);
  return a;
}

constexpr HeaderBytes kFreeFormat = {0xFF, 0xFB, 0x00, 0x00};

class FindConfirmedFrameTest : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(FindConfirmedFrameTest, FindsTheFirstConfirmedFrame) {
  const ConfirmCase& c = GetParam();
  const auto found = FindConfirmedFrame(c.bytes.data(), c.bytes.size(), c.dataEnds);
  ASSERT_EQ(found.has_value(), c.offset.has_value());
  if (found) {
    EXPECT_EQ(found->offset, *c.offset);
    // For free format this is the measured distance between headers, not the zero that
    // ParseAnyFrameHeader reports.
    EXPECT_EQ(found->header.frameBytes, c.frameBytes);
  }
}

// A lone frame passes only if it starts at offset 0 and the data ends with it. In
// FreeFormatTwoFrames the headers sit at 0 and 500 and a third would be due at 1000, beyond the
// 600 bytes, so two suffice. FreeFormatThirdMissing has 1600 bytes with zeros at 1000, so the
// absent third header rules the frame out.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FindConfirmedFrameTest,
    ::testing::Values(
        ConfirmCase{"TwoAgreeingFrames", Frames(kMpeg1Stereo, 417, 2), false, 0, 417},
        ConfirmCase{"AfterJunk", Cat(std::vector<uint8_t>(33, 7), Frames(kMpeg1Stereo, 417, 2)),
                    false, 33, 417},
        // A header inside the junk whose successor disagrees is passed over.
        ConfirmCase{"FalseSyncFirst",
                    Cat(Frame(kMpeg1Stereo48k, 384), Frames(kMpeg1Stereo, 417, 2)), false, 384,
                    417},
        ConfirmCase{"LoneFrameFillingTheData", Frame(kMpeg1Stereo, 417), true, 0, 417},
        ConfirmCase{"LoneFrameWithMoreToCome", Frame(kMpeg1Stereo, 417), false, std::nullopt},
        ConfirmCase{"LoneFrameNotAtTheStart",
                    Cat(std::vector<uint8_t>(10, 1), Frame(kMpeg1Stereo, 417)), true, std::nullopt},
        ConfirmCase{"FreeFormatThreeFrames", Frames(kFreeFormat, 500, 3), false, 0, 500},
        // Two free-format headers are enough when the bytes end before a third could start.
        ConfirmCase{"FreeFormatTwoFrames", Cat(Frame(kFreeFormat, 500), Frame(kFreeFormat, 100)),
                    false, 0, 500},
        ConfirmCase{"FreeFormatThirdMissing",
                    Cat(Frames(kFreeFormat, 500, 2), std::vector<uint8_t>(600, 0)), false,
                    std::nullopt},
        ConfirmCase{"NoHeaders", std::vector<uint8_t>(5000, 0), true, std::nullopt},
        ConfirmCase{"Empty", {}, true, std::nullopt}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qv
