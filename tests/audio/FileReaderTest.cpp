#include "audio/FileReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "audio/RiffBuilder.h"

namespace qv {
namespace {

constexpr uint32_t kFileBytes = 100;

// A file whose byte at offset i is i, so every read shows where it came from.
class FileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path("counting.bin");
    std::vector<uint8_t> bytes(kFileBytes);
    for (uint32_t i = 0; i < kFileBytes; ++i) {
      bytes[i] = static_cast<uint8_t>(i);
    }
    WriteFileBytes(path_, bytes);
  }

  TempFolder folder_;
  std::filesystem::path path_;
  FileReader reader_;
};

TEST_F(FileReaderTest, ClosedReaderRefusesEverything) {
  for (auto origin : {FileReader::FromBeginning, FileReader::FromCurrent, FileReader::FromEnd}) {
    EXPECT_EQ(reader_.Seek(0, origin), FileReader::kNoPosition);
  }
  EXPECT_EQ(FileReader::kNoPosition, 0x7FFFFFFFFFFFFFFFull);
  uint8_t byte = 0;
  uint32_t got = 99;
  EXPECT_FALSE(reader_.Read(&byte, 1, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader_.LastError(), EBADF);
  EXPECT_EQ(reader_.Size(), 0u);
  EXPECT_FALSE(reader_.IsOpen());
}

TEST_F(FileReaderTest, OpenOfMissingPathFailsAndLeavesReaderClosed) {
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  // A failed Open does not keep the previous file either.
  EXPECT_FALSE(reader_.Open(folder_.Path("missing.wav").u16string()));
  EXPECT_EQ(reader_.LastError(), ENOENT);
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(reader_.Seek(0, FileReader::FromCurrent), FileReader::kNoPosition);
}

TEST_F(FileReaderTest, OpenOfFolderFails) {
  EXPECT_FALSE(reader_.Open(folder_.Path("").u16string()));
  EXPECT_FALSE(reader_.IsOpen());
}

TEST_F(FileReaderTest, OpensNonAsciiPath) {
  const auto path = folder_.Path(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x99\xAA.wav");
  WriteFileBytes(path, {1, 2, 3});
  ASSERT_TRUE(reader_.Open(path.u16string()));
  EXPECT_EQ(reader_.Size(), 3u);
}

TEST_F(FileReaderTest, CloseTwiceIsHarmlessAndReaderReopens) {
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  reader_.Close();
  reader_.Close();
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(reader_.Size(), 0u);
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  EXPECT_EQ(reader_.Size(), kFileBytes);
}

TEST_F(FileReaderTest, ReadAtEndSucceedsWithFewerThenZeroBytes) {
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  ASSERT_EQ(reader_.Seek(-3, FileReader::FromEnd), kFileBytes - 3);
  uint8_t bytes[8] = {};
  uint32_t got = 0;
  ASSERT_TRUE(reader_.Read(bytes, sizeof bytes, got));
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(bytes[0], kFileBytes - 3);
  EXPECT_EQ(bytes[2], kFileBytes - 1);

  got = 99;
  EXPECT_TRUE(reader_.Read(bytes, sizeof bytes, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader_.LastError(), 0);
}

TEST_F(FileReaderTest, SeekOriginsMoveFromTheirReference) {
  struct Case {
    int64_t distance;
    FileReader::Origin origin;
    uint64_t expected;
  };
  // Each case starts where the previous one left the position.
  const Case cases[] = {
      {10, FileReader::FromBeginning, 10}, {5, FileReader::FromCurrent, 15},
      {-7, FileReader::FromCurrent, 8},    {-4, FileReader::FromEnd, 96},
      {0, FileReader::FromEnd, 100},       {0, FileReader::FromBeginning, 0},
  };
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "distance " << c.distance << " origin " << c.origin);
    ASSERT_EQ(reader_.Seek(c.distance, c.origin), c.expected);
    EXPECT_EQ(reader_.Seek(0, FileReader::FromCurrent), c.expected);
    if (c.expected < kFileBytes) {
      uint8_t byte = 0;
      uint32_t got = 0;
      ASSERT_TRUE(reader_.Read(&byte, 1, got));
      ASSERT_EQ(got, 1u);
      EXPECT_EQ(byte, c.expected);
      reader_.Seek(-1, FileReader::FromCurrent);  // undo the read for the next case
    }
  }
}

TEST_F(FileReaderTest, SizeFollowsTheFileOnDisk) {
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  EXPECT_EQ(reader_.Size(), kFileBytes);
  // The size is asked of the system each time, so a file that shrinks while open shows it.
  std::filesystem::resize_file(path_, 40);
  EXPECT_EQ(reader_.Size(), 40u);
}

// A file of a few read-ahead blocks whose bytes do not repeat at any power of two, so a byte
// read from the wrong place shows.
constexpr uint32_t kBlock = FileReader::kReadAheadBytes;
constexpr uint32_t kLongFileBytes = 2 * kBlock + 1000;

uint8_t LongFileByte(uint64_t offset) {
  return static_cast<uint8_t>(offset % 251);
}

class LongFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.Path("long.bin");
    std::vector<uint8_t> bytes(kLongFileBytes);
    for (uint32_t i = 0; i < kLongFileBytes; ++i) {
      bytes[i] = LongFileByte(i);
    }
    WriteFileBytes(path_, bytes);
  }

  // Reads count bytes and checks that they are the file's bytes from offset on; the count got.
  uint32_t ReadAndCheck(uint64_t offset, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    uint32_t got = 0;
    EXPECT_TRUE(reader_.Read(bytes.data(), count, got));
    for (uint32_t i = 0; i < got; ++i) {
      if (bytes[i] != LongFileByte(offset + i)) {
        ADD_FAILURE() << "byte " << offset + i << " is " << int{bytes[i]};
        break;
      }
    }
    return got;
  }

  TempFolder folder_;
  std::filesystem::path path_;
  FileReader reader_;
};

// Each step seeks (unless kStay) and reads; the bytes must be the file's own from there on,
// in either access pattern.
TEST_F(LongFileReaderTest, ReadsAcrossBlockEdgesAfterSeeksAndAtTheEnd) {
  constexpr int64_t kStay = -1;
  struct Step {
    int64_t seekTo;
    uint32_t count;
    uint32_t expectedGot;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"small reads across an edge, then one larger than a block",
       {{0, kBlock - 10, kBlock - 10},
        {kStay, 20, 20},
        {kStay, kBlock, kBlock},
        {kStay, 5000, 990},
        {kStay, 10, 0}}},
      {"seeks inside, before and behind what was read",
       {{0, 100, 100},
        {50, 100, 100},
        {kBlock + 5, 10, 10},
        {3, 10, 10},
        {kBlock - 1, 2, 2},
        {kLongFileBytes - 5, 10, 5},
        {kLongFileBytes + 100, 10, 0}}},
      {"a read of the whole file and more",
       {{7, kLongFileBytes, kLongFileBytes - 7}, {kStay, 1, 0}}},
  };
  for (const auto pattern :
       {FileReader::AccessPattern::Random, FileReader::AccessPattern::Sequential}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.name
                   << (pattern == FileReader::AccessPattern::Random ? ", random" : ", sequential"));
      ASSERT_TRUE(reader_.Open(path_.u16string()));
      reader_.SetAccessPattern(pattern);
      uint64_t position = 0;
      for (const auto& step : c.steps) {
        if (step.seekTo != kStay) {
          position = static_cast<uint64_t>(step.seekTo);
          ASSERT_EQ(reader_.Seek(step.seekTo, FileReader::FromBeginning), position);
        }
        EXPECT_EQ(ReadAndCheck(position, step.count), step.expectedGot) << "at " << position;
        position += step.expectedGot;
        EXPECT_EQ(reader_.Seek(0, FileReader::FromCurrent), position);
      }
      reader_.Close();
    }
  }
}

// Another program cuts the file short while it is read. Read ahead during playback, the bytes
// already taken in are still delivered (they are the file's bytes as they were); everything
// after comes from the file as it is now. Looking at headers, reads see the new size at once.
TEST_F(LongFileReaderTest, FileThatShrinksWhileReadEndsCleanly) {
  struct Case {
    FileReader::AccessPattern pattern;
    uint64_t newSize;
    uint64_t expectedTotal;
  };
  constexpr auto kSequential = FileReader::AccessPattern::Sequential;
  constexpr auto kRandom = FileReader::AccessPattern::Random;
  const Case cases[] = {
      {kSequential, kBlock / 2, kBlock},
      {kSequential, 0, kBlock},
      {kSequential, kBlock + 3000, kBlock + 3000},
      {kRandom, kBlock / 2, kBlock / 2},
      {kRandom, 0, 100},
  };
  constexpr uint32_t kFirstRead = 100;
  constexpr uint32_t kChunk = 4096;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "cut to " << c.newSize << (c.pattern == kRandom ? ", random" : ", sequential"));
    SetUp();
    ASSERT_TRUE(reader_.Open(path_.u16string()));
    reader_.SetAccessPattern(c.pattern);
    uint64_t total = ReadAndCheck(0, kFirstRead);
    ASSERT_EQ(total, kFirstRead);
    std::filesystem::resize_file(path_, c.newSize);
    while (const uint32_t got = ReadAndCheck(total, kChunk)) {
      total += got;
      ASSERT_LE(total, kLongFileBytes);
    }
    EXPECT_EQ(total, c.expectedTotal);
    EXPECT_EQ(reader_.Size(), c.newSize);
    reader_.Close();
  }
}

// A change of access pattern drops what was read ahead: the next read sees the file as it is.
TEST_F(LongFileReaderTest, PatternChangeDropsTheReadAhead) {
  ASSERT_TRUE(reader_.Open(path_.u16string()));
  reader_.SetAccessPattern(FileReader::AccessPattern::Sequential);
  ASSERT_EQ(ReadAndCheck(0, 100), 100u);
  std::filesystem::resize_file(path_, 1000);
  reader_.SetAccessPattern(FileReader::AccessPattern::Random);
  EXPECT_EQ(ReadAndCheck(100, 4096), 900u);
  EXPECT_EQ(ReadAndCheck(1000, 4096), 0u);
}

}  // namespace
}  // namespace qv
