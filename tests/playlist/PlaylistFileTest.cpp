/*
 * Checks the binary playlist format in both directions and its reading from disk. FileBytes spells
 * out expected and broken images by hand, while EntriesOf and PathsOf turn path lists into entries
 * and back. The layout pinned down is the letters QPLX, a two-byte count, a two-byte current index
 * and a one-byte resume flag; with the flag set, a two-byte loaded index and a four-byte position
 * follow; the paths come last. The decoder gets these images directly, ReadPlaylistFile gets them
 * as files in a scratch folder.
 */
#include "playlist/PlaylistFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/RiffBuilder.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Builds playlist.qpl images byte by byte, independently of the encoder.
class FileBytes {
 public:
  // Adds the characters alone, with neither a length nor a closing zero, as the magic needs.
  FileBytes& Text(std::string_view ascii) {
    bytes_.insert(bytes_.end(), ascii.begin(), ascii.end());
    return *this;
  }
  FileBytes& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Low byte first whatever the machine's own order: 260, which is 0x0104, becomes 04 01. U32
  // builds on this, so 75 becomes 4B 00 00 00.
  FileBytes& U16(uint16_t v) {
    return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
  }
  FileBytes& U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
  }
  FileBytes& Units(std::u16string_view units) {
    for (const char16_t unit : units) {
      U16(unit);
    }
    return *this;
  }
  // The length counts UTF-16 units, not bytes: "/a.mp3" gives 06 00 and then twelve bytes. Tests
  // that need a wrong length call U16 and Units themselves.
  FileBytes& Path(std::u16string_view path) {
    return U16(static_cast<uint16_t>(path.size())).Units(path);
  }
  // Refers into the builder, which is a temporary in most chains below; the result has to be
  // copied within the same statement, as the tests do.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Copies the paths, so views of temporary strings may be passed. The two other fields of an entry
// are zero.
std::vector<PlaylistEntry> EntriesOf(std::initializer_list<std::u16string_view> paths) {
  std::vector<PlaylistEntry> entries;
  for (const auto path : paths) {
    entries.push_back({std::u16string(path), 0, 0});
  }
  return entries;
}

// Reduces entries to what the file stores, so that a round trip can be compared.
std::vector<std::u16string> PathsOf(const std::vector<PlaylistEntry>& entries) {
  std::vector<std::u16string> paths;
  for (const auto& entry : entries) {
    paths.push_back(entry.path);
  }
  return paths;
}

// The header's values are the current index, the resume flag, the loaded index and the position in
// seconds. The accented letter takes one unit, E9 00, so the last path has length 6.
TEST(PlaylistFileTest, EncodesHeaderResumeRecordAndLengthPrefixedPaths) {
  PlaylistFileHeader header{1, true, 2, 75};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodePlaylistFile(header, EntriesOf({u"/a.mp3", u"/b.ogg", u"/\u00E9.wav"}), bytes));
  const auto expected = FileBytes()
                            .Text("QPLX")
                            .U16(3)
                            .U16(1)
                            .U8(1)
                            .U16(2)
                            .U32(75)
                            .Path(u"/a.mp3")
                            .Path(u"/b.ogg")
                            .Path(u"/\u00E9.wav")
                            .Bytes();
  EXPECT_EQ(bytes, expected);

  // Without the flag the loaded index and the position are left out altogether, not written as
  // zeros, so an empty list takes 4 + 2 + 2 + 1 = 9 bytes. The vector still holds the first image,
  // which must be replaced rather than extended.
  header.resume = false;
  ASSERT_TRUE(EncodePlaylistFile(header, EntriesOf({}), bytes));
  EXPECT_EQ(bytes, FileBytes().Text("QPLX").U16(0).U16(1).U8(0).Bytes());
}

TEST(PlaylistFileTest, EncoderRefusesWhatTheFileCannotHold) {
  // Filled beforehand so that the check for an empty result shows the encoder clearing it on
  // failure.
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_FALSE(EncodePlaylistFile({}, EntriesOf({u"/ok", std::u16string(260, u'x')}), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(EncodePlaylistFile({}, EntriesOf({u""}), bytes));
  // One entry over the limit is refused; after pop_back the list is exactly at the limit and
  // passes.
  std::vector<PlaylistEntry> tooMany(kMaxPlaylistEntries + 1, PlaylistEntry{u"/a", 0, 0});
  EXPECT_FALSE(EncodePlaylistFile({}, tooMany, bytes));
  tooMany.pop_back();
  EXPECT_TRUE(EncodePlaylistFile({}, tooMany, bytes));
}

// Uses the edges of what fits: a path of exactly kMaxEntryPathUnits units, and a negative
// position, which must come back from its four bytes with the sign intact.
TEST(PlaylistFileTest, DecodesWhatWasEncoded) {
  const PlaylistFileHeader header{2, true, 1, -5};
  const auto entries = EntriesOf({u"/m/x.mp3", std::u16string(kMaxEntryPathUnits, u'p')});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodePlaylistFile(header, entries, bytes));

  PlaylistFileHeader decoded;
  std::vector<PlaylistEntry> decodedEntries;
  ASSERT_TRUE(DecodePlaylistFile(bytes, decoded, decodedEntries));
  EXPECT_EQ(decoded.currentIndex, 2);
  EXPECT_TRUE(decoded.resume);
  EXPECT_EQ(decoded.loadedIndex, 1);
  EXPECT_EQ(decoded.positionSec, -5);
  EXPECT_EQ(PathsOf(decodedEntries), PathsOf(entries));
}

// Each row breaks one thing. The letters of the magic are tried singly, with "QPLx" showing that
// case matters. A count or length that promises more than the bytes hold fails as a whole: with
// 65535 announced and two good paths present, not even those two are kept.
TEST(PlaylistFileTest, BrokenFilesAreRefusedWithNothingLoaded) {
  const std::u16string tooLong(kMaxEntryPathUnits + 1, u'x');
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"nothing", {}},
      {"magic cut short", FileBytes().Text("QPL").Bytes()},
      {"Q differs", FileBytes().Text("XPLX").U16(1).U16(0).U8(0).Path(u"/a").Bytes()},
      {"P differs", FileBytes().Text("QXLX").U16(1).U16(0).U8(0).Path(u"/a").Bytes()},
      {"L differs", FileBytes().Text("QPXX").U16(1).U16(0).U8(0).Path(u"/a").Bytes()},
      {"X differs", FileBytes().Text("QPLx").U16(1).U16(0).U8(0).Path(u"/a").Bytes()},
      {"length 0", FileBytes().Text("QPLX").U16(1).U16(0).U8(0).U16(0).Bytes()},
      {"length 260", FileBytes().Text("QPLX").U16(1).U16(0).U8(0).Path(tooLong).Bytes()},
      {"path shorter than its length",
       FileBytes().Text("QPLX").U16(1).U16(0).U8(0).U16(5).Units(u"/ab").Bytes()},
      {"count beyond the file",
       FileBytes().Text("QPLX").U16(65535).U16(0).U8(0).Path(u"/a").Path(u"/b").Bytes()},
      {"length cut in half",
       FileBytes().Text("QPLX").U16(2).U16(0).U8(0).Path(u"/a").U8(3).Bytes()},
      {"zero unit inside a path",
       FileBytes().Text("QPLX").U16(1).U16(0).U8(0).Path(std::u16string(u"/a\0b", 4)).Bytes()},
  };
  for (const auto& c : cases) {
    // Starts from values unlike the defaults, so the zeros and the empty list checked below can
    // only come from the decoder resetting its outputs.
    PlaylistFileHeader header{7, true, 7, 7};
    std::vector<PlaylistEntry> entries = EntriesOf({u"/old"});
    EXPECT_FALSE(DecodePlaylistFile(c.bytes, header, entries)) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
    EXPECT_EQ(header.currentIndex, 0) << c.what;
    EXPECT_FALSE(header.resume) << c.what;
  }
}

// Being short is an error only once entries are announced. The magic alone is an empty playlist,
// and after a count of 0 nothing more is read: the 9 that follows does not become the current
// index. An index beyond the list, 40 with one entry, is passed on as it stands, so the caller has
// to check it before using it.
TEST(PlaylistFileTest, ShortHeaderReadsAsZeroAndAnEmptyCountEndsTheFile) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t entries;
    uint16_t currentIndex;
  } cases[] = {
      {"magic only", FileBytes().Text("QPLX").Bytes(), 0, 0},
      {"count 0, rest missing", FileBytes().Text("QPLX").U16(0).Bytes(), 0, 0},
      {"count 0 with garbage after", FileBytes().Text("QPLX").U16(0).U16(9).U8(1).U8(0xEE).Bytes(),
       0, 0},
      {"no resume flag", FileBytes().Text("QPLX").U16(1).U16(0).U8(0).Path(u"/a").Bytes(), 1, 0},
      {"current beyond the list", FileBytes().Text("QPLX").U16(1).U16(40).U8(0).Path(u"/a").Bytes(),
       1, 40},
  };
  for (const auto& c : cases) {
    PlaylistFileHeader header;
    std::vector<PlaylistEntry> entries;
    EXPECT_TRUE(DecodePlaylistFile(c.bytes, header, entries)) << c.what;
    EXPECT_EQ(entries.size(), c.entries) << c.what;
    EXPECT_EQ(header.currentIndex, c.currentIndex) << c.what;
  }
}

// Only a file that was read and found invalid is broken; one that is missing or cannot be
// read says so, with the reason.
TEST(PlaylistFileTest, ReadingTellsMissingUnreadableAndBrokenApart) {
  namespace fs = std::filesystem;
  const TempFolder scratch;
  const fs::path dir = scratch.Path("files");
  fs::create_directories(dir);
  const std::vector<uint8_t> good =
      FileBytes().Text("QPLX").U16(1).U16(0).U8(0).Path(u"/a").Bytes();
  const std::vector<uint8_t> bad = FileBytes().Text("QPLY").U16(0).Bytes();
  // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  for (const auto& [name, bytes] : {std::pair{"good", good}, std::pair{"bad", bad}}) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A folder under a playlist's name gives a dependable read error: EISDIR occurs even for a user
  // whom permission bits would not stop.
  fs::create_directories(dir / "folder");
  struct Case {
    const char* name;
    PlaylistReadStatus status;
    int error;
  };
  // The error is a system error number and stays 0 for a broken file, where the reading itself
  // went well and only the contents were refused.
  const Case cases[] = {
      {"good", PlaylistReadStatus::kRead, 0},
      {"missing", PlaylistReadStatus::kMissing, ENOENT},
      {"folder", PlaylistReadStatus::kUnreadable, EISDIR},
      {"bad", PlaylistReadStatus::kBroken, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistFileHeader header;
    std::vector<PlaylistEntry> entries;
    const PlaylistReadResult result =
        ReadPlaylistFile(FromUtf8((dir / c.name).string()), header, entries);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.error);
    // As a condition the result is true for kRead alone, so a caller that needs no reason can test
    // it directly.
    EXPECT_EQ(static_cast<bool>(result), c.status == PlaylistReadStatus::kRead);
    EXPECT_EQ(entries.size(), c.status == PlaylistReadStatus::kRead ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv
