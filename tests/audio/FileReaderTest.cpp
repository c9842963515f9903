#include "audio/FileReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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

}  // namespace
}  // namespace qv
