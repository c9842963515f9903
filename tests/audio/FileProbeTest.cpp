/*
 * Checks which file contents IsMpegAudioFile takes for MPEG audio. ProbeCases builds small files
 * in memory from RIFF chunks, frames and filler; the fixture writes each to a temporary folder and
 * compares the probe's answer with the mpeg flag. What decides is an ID3 start, the RIFF form or
 * format tag, or the frame headers and what follows them.
 */
#include "audio/FileProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

struct ProbeCase {
  // Also serves as the GoogleTest parameter name, so it must be unique and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<uint8_t> bytes;
  bool mpeg;
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << c.name;
}

// The first vector is taken by value, so a shared input such as twoFrames stays unchanged for the
// cases after it.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  Append(a, b);
  return a;
}

std::vector<uint8_t> Zeros(size_t count) {
  return std::vector<uint8_t>(count, 0);
}

// ID3v1 has a fixed size of 128 bytes and is known by the letters TAG at its start; the spaces are
// filler.
std::vector<uint8_t> Id3v1() {
  std::vector<uint8_t> tag(128, ' ');
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  return tag;
}

// Everything but the format tag is the same in each file, so a different answer can only come from
// the tag.
std::vector<uint8_t> WaveWithTag(uint16_t tag) {
  return RiffBuilder().Fmt(tag, 2, 44100, 16000, 1, 0).Data(Zeros(64)).Bytes();
}

// Several cases differ in one point to mark a limit. A lone frame passes if the file or an ID3v1
// tag ends right after it, but not with 600 zeros behind it. Frames after 4096 zeros are found,
// after 4096 bytes of 7 they are not.
std::vector<ProbeCase> ProbeCases() {
  const auto twoFrames = Frames(kMpeg1Stereo, kMpeg1FrameBytes, 2);
  // RIFF, size, WAVE, "fmt ", size, then the tag 0x55 in its first byte: 21 bytes.
  std::vector<uint8_t> shortWave = RiffBuilder().Fmt(0x55, 2, 44100, 16000, 1, 0).Bytes();
  // 12 + 8 + 1 bytes: the tag's high byte is gone, and the low byte alone must be enough.
  shortWave.resize(21);
  return {
      {"Id3WithNothingElse", {'I', 'D', '3', 0}, true},
      {"Id3ThreeBytesOnly", {'I', 'D', '3'}, false},
      {"RiffRmp3", RiffBuilder("RMP3").Chunk("data", Zeros(16)).Bytes(), true},
      {"RiffWaveMpegLayer3", WaveWithTag(0x55), true},
      {"RiffWaveMpeg", WaveWithTag(0x50), true},
      {"RiffWavePcm", WaveWithTag(1), false},
      {"RiffWaveTagCutAfterLowByte", shortWave, true},
      {"RiffWaveListBeforeFmt",
       RiffBuilder().Chunk("LIST", Zeros(4)).Fmt(0x55, 2, 44100, 16000, 1, 0).Bytes(), false},
      {"RiffOtherForm", RiffBuilder("AVI ").Chunk("data", twoFrames).Bytes(), false},
      {"TwoAgreeingFrames", twoFrames, true},
      {"TwoAgreeingFramesAfterJunk", Cat(Zeros(1000), twoFrames), true},
      {"Mpeg25Frames", Frames(kMpeg25Stereo, kMpeg25FrameBytes, 2), true},
      {"LonelyHeader", Cat(Frame(kMpeg1Stereo, kMpeg1FrameBytes), Zeros(600)), false},
      // A file of one frame, alone or with a trailing ID3v1 tag.
      {"OneFrameFile", Frame(kMpeg1Stereo, kMpeg1FrameBytes), true},
      {"OneFrameAndId3v1", Cat(Frame(kMpeg1Stereo, kMpeg1FrameBytes), Id3v1()), true},
      // Free format: the frame length is the distance between the headers.
      {"FreeFormatFrames", Frames({0xFF, 0xFB, 0x00, 0x00}, 500, 3), true},
      {"SecondHeaderDisagreesOnRate",
       Cat(Frame(kMpeg1Stereo, kMpeg1FrameBytes), Frame(kMpeg1Stereo48k, 384)), false},
      // The second header starts three bytes before the end: not a whole header.
      {"SecondHeaderCut", Cat(Frame(kMpeg1Stereo, kMpeg1FrameBytes), {0xFF, 0xFB, 0x90}), false},
      // Leading zeros are passed over, however many there are (up to a mebibyte).
      {"FramesBehind4096Zeros", Cat(Zeros(4096), twoFrames), true},
      {"FramesBehind100000Zeros", Cat(Zeros(100000), twoFrames), true},
      {"OnlyZeros", Zeros(10000), false},
      {"FramesBeyondTheFirst4096BytesOfJunk", Cat(std::vector<uint8_t>(4096, 7), twoFrames), false},
      {"ThreeBytes", {0xFF, 0xFB, 0x90}, false},
      {"Empty", {}, false},
  };
}

class FileProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  TempFolder folder_;
};

TEST_P(FileProbeTest, RecognisesMpegAudio) {
  const auto path = folder_.Path("probe.bin");
  WriteFileBytes(path, GetParam().bytes);
  EXPECT_EQ(IsMpegAudioFile(path.u16string()), GetParam().mpeg);
}

INSTANTIATE_TEST_SUITE_P(Files, FileProbeTest, ::testing::ValuesIn(ProbeCases()),
                         [](const auto& param) { return param.param.name; });

// The empty name stands for the folder itself. Paths that cannot be read as a file give a plain
// false, like a file of another kind.
TEST(FileProbeMissingTest, MissingFileAndFolderAreNotMpeg) {
  TempFolder folder;
  EXPECT_FALSE(IsMpegAudioFile(folder.Path("missing.mp3").u16string()));
  EXPECT_FALSE(IsMpegAudioFile(folder.Path("").u16string()));
}

}  // namespace
}  // namespace qv
