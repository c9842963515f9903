/*
 * Checks the tag readers against files whose bytes the tests lay out themselves. Small builders
 * make frames, items and whole tags; Join puts them before or behind a few audio frames, and the
 * fixture writes the result to a temporary folder, lets ReadId3 fill a TrackInfo and compares its
 * fields through Text. WAV files come from RiffBuilder, and Ogg files from sox and oggenc, without
 * which those tests are skipped. Genre rules, the genre list and the cutting of long texts are
 * also tested directly, with no file involved.
 */
#include "audio/TagReaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Length of a text field in 16-bit units, the closing zero included. The tests below expect no
// more than 254 units of text in it.
constexpr size_t kFieldUnits = QV_TRACK_TEXT_UNITS;

// A literal turned into a view ends at its first zero, so zero bytes are joined in as separate {0}
// parts instead of being written inside the text.
Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The order of the parts is their order in the file, which is how the tests put an ID3v2 tag in
// front of the audio and an ID3v1 tag last.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Writes the highest of the given bytes first: 300 in three bytes is 00 01 2C. Higher bits that do
// not fit are dropped.
void AppendBe(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// Puts seven bits in each of four bytes and leaves the top bit clear. 300 is 2 * 128 + 44, so it
// becomes 00 00 02 2C. Values need to fit in 28 bits.
void AppendSynchsafe(Bytes& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>((value >> (7 * i)) & 0x7F));
  }
}

// One frame of a tag of the given major version; declaredSize makes the size field lie.
Bytes Frame(uint8_t major, std::string_view id, const Bytes& content,
            std::optional<uint32_t> declaredSize = std::nullopt) {
  const auto size = declaredSize.value_or(static_cast<uint32_t>(content.size()));
  Bytes out = B(id);
  // A version 2 frame header has six bytes: a three-character identifier, which the caller must
  // supply in that length, and a three-byte size. The later versions have ten, with four
  // characters, four size bytes and two flag bytes.
  if (major == 2) {
    AppendBe(out, size, 3);
  } else {
    // Version 4 frame sizes are synchsafe while version 3 sizes are plain. Below 128 both look the
    // same, so only a longer frame can show a reader that mixes them up.
    if (major == 4) {
      AppendSynchsafe(out, size);
    } else {
      AppendBe(out, size, 4);
    }
    out.insert(out.end(), {0, 0});  // flags
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A text frame in encoding 0 (ASCII is the same in the 8-bit code page).
Bytes TextFrame(uint8_t major, std::string_view id, std::string_view text) {
  return Frame(major, id, Join({{0}, B(text)}));
}

// "ID3", version, flags, synchsafe size of everything after the header (or declaredSize).
Bytes Id3v2(uint8_t major, const Bytes& frames, size_t padding = 0,
            std::optional<uint32_t> declaredSize = std::nullopt) {
  Bytes out = {'I', 'D', '3', major, 0, 0};
  AppendSynchsafe(out, declaredSize.value_or(static_cast<uint32_t>(frames.size() + padding)));
  out.insert(out.end(), frames.begin(), frames.end());
  // The padding is zeros and is already counted in the size field above, so the reader meets it
  // where another frame identifier could stand.
  out.resize(out.size() + padding, 0);
  return out;
}

// Tests name just the fields they need, in the order declared here, as designated initializers
// demand. The default genre, 255, lies outside the 148 names of the list.
struct Id3v1Fields {
  std::string title = {};
  std::string artist = {};
  std::string album = {};
  std::string year = {};
  std::string comment = {};
  std::optional<uint8_t> track = {};  // ID3v1.1
  uint8_t genre = 255;
};

// The result has 128 bytes whichever branch is taken: 3 + 30 + 30 + 30 + 4 for the identifier and
// first four texts, 30 for the comment with or without a track, and 1 for the genre.
Bytes Id3v1(const Id3v1Fields& fields) {
  Bytes out = B("TAG");
  // Pads a short text with zeros and cuts a long one at the width. A text that fills its field has
  // no zero behind it.
  const auto put = [&out](const std::string& text, size_t width) {
    Bytes field(width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
    out.insert(out.end(), field.begin(), field.end());
  };
  put(fields.title, 30);
  put(fields.artist, 30);
  put(fields.album, 30);
  put(fields.year, 4);
  // The track takes the last two bytes of the comment field. The zero in front of it is what tells
  // a track number from the end of a 30-byte comment.
  if (fields.track) {
    put(fields.comment, 28);
    out.push_back(0);
    out.push_back(*fields.track);
  } else {
    put(fields.comment, 30);
  }
  out.push_back(fields.genre);
  return out;
}

// A few MPEG frames between the tags.
Bytes Audio() {
  return Frames(kMpeg1Stereo, kMpeg1FrameBytes, 3);
}

// Without a zero in the field, find returns its end and all units are taken, so a missing
// terminator shows up as a wrong text and nothing is read past the array.
std::u16string Text(const char16_t (&field)[kFieldUnits]) {
  return std::u16string(field, std::find(field, field + kFieldUnits, u'\0'));
}

// Writes bytes to a file of its own and reads its tags as the player would.
class TagFileTest : public ::testing::Test {
 protected:
  // Replaces the file of an earlier call but does not clear info_, so a second call in the same
  // test starts from the values the first one left.
  bool ReadId3Of(const Bytes& bytes) {
    WriteFileBytes(path_, bytes);
    return ReadId3(path_.u16string(), info_);
  }

  // The tag with the one frame, read; the title starts as "old" to show untouched fields. A
  // frame that gives nothing (an empty text, a number without digits) makes the reader find
  // no tag, and leaves the record as it was.
  TrackInfo ReadFrame(uint8_t major, const Bytes& frame) {
    TrackInfo info{};
    // Four units are the three letters and their closing zero. The other fields start at zero, so
    // a genre or number found there afterwards came from the frame.
    std::copy_n(u"old", 4, info.title);
    WriteFileBytes(path_, Join({Id3v2(major, frame), Audio()}));
    const bool found = ReadId3(path_.u16string(), info);
    // The return value has to agree with the record: true exactly when one of these fields
    // changed. Artist, album and comment are not looked at, so a frame that sets one of those
    // alone would fail here and needs ReadId3Of instead.
    EXPECT_EQ(found, Text(info.title) != u"old" || info.genre[0] != 0 || info.year != 0 ||
                         info.track != 0);
    return info;
  }

  // Must be declared before path_, whose initializer asks it for a path. The file does not exist
  // until a test writes it.
  TempFolder folder_;
  fs::path path_ = folder_.Path("song.mp3");
  TrackInfo info_{};
};

// ---------------------------------------------------------------------------------------
// Text encodings of ID3v2 frames

struct EncodingCase {
  // Becomes part of the GoogleTest test name, so it may hold only letters, digits and underscores
  // and must differ from the others in its suite.
  const char* name;
  // The frame without its header. The first byte is the encoding: 0 for ISO-8859-1, 1 for UTF-16
  // with a byte order mark, 2 for big-endian UTF-16 without one, 3 for UTF-8.
  Bytes content;
  std::u16string title;
};

// GoogleTest prints parameters through this operator, so a failure shows the case's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& out, const EncodingCase& c) {
  return out << c.name;
}

// TagFileTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Id3TextEncodingTest : public TagFileTest,
                            public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Id3TextEncodingTest, DecodesTheTitle) {
  const TrackInfo info = ReadFrame(3, Frame(3, "TIT2", GetParam().content));
  EXPECT_EQ(Text(info.title), GetParam().title);
  // The last unit has to be zero for the 300-character texts too, where a cut in the wrong place
  // would overwrite the terminator.
  EXPECT_EQ(info.title[kFieldUnits - 1], u'\0');
}

// The prefix is taken by value and grown. Repeated({1, 0xFE, 0xFF}, {0x04, 0x10}, 300) gives the
// encoding byte, the byte order mark and then 600 bytes of text.
Bytes Repeated(Bytes prefix, const Bytes& unit, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    prefix.insert(prefix.end(), unit.begin(), unit.end());
  }
  return prefix;
}

// 8-bit texts are ISO-8859-1, as ID3 defines them. A text of several values (separated by
// zeros) gives its first. An empty text is no title: the field stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Id3TextEncodingTest,
    ::testing::Values(
        EncodingCase{"latin1", Join({{0}, B("Hello")}), u"Hello"},
        EncodingCase{"latin1HighBytes", {0, 0xE9, 0xC4, 0xFF}, u"\u00E9\u00C4\u00FF"},
        EncodingCase{"latin1FirstValue", {0, 'A', 0, 'B'}, u"A"},
        EncodingCase{"latin1Empty", {0}, u"old"},
        EncodingCase{"latin1CutTo254", Repeated({0}, {'x'}, 300), std::u16string(254, u'x')},
        EncodingCase{"littleEndianBom", {1, 0xFF, 0xFE, 'A', 0, 'B', 0}, u"AB"},
        EncodingCase{"bigEndianBom", {1, 0xFE, 0xFF, 0, 'A', 0, 'B'}, u"AB"},
        EncodingCase{"bomFirstValue", {1, 0xFF, 0xFE, 'A', 0, 0, 0, 0xFF, 0xFE, 'B', 0}, u"A"},
        EncodingCase{"utf16CutTo254", Repeated({1, 0xFE, 0xFF}, {0x04, 0x10}, 300),
                     std::u16string(254, u'\u0410')},
        EncodingCase{"bigEndianWithoutBom", {2, 0x00, 'A', 0x20, 0xAC}, u"A\u20AC"},
        EncodingCase{"utf8", Join({{3}, B("Caf\xC3\xA9 \xE2\x82\xAC")}), u"Caf\u00E9 \u20AC"},
        // A character beyond 16 bits becomes a surrogate pair, and the text goes on after it.
        EncodingCase{"utf8Emoji",
                     Join({{3},
                           B("a\xF0\x9F\x98\x80"
                             "b")}),
                     u"a\U0001F600b"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Genre and number frames

struct GenreCase {
  const char* name;
  std::string text;
  // Both genre suites use this type and may expect different results for one text: "(200)" gives
  // "(200" from GenreFromText, but nothing when it comes through a file.
  std::u16string genre;
};

std::ostream& operator<<(std::ostream& out, const GenreCase& c) {
  return out << c.name;
}

class GenreRuleTest : public ::testing::TestWithParam<GenreCase> {};

TEST_P(GenreRuleTest, AppliesTheGenreRule) {
  const std::string& text = GetParam().text;
  // Widens char by char, which is right because the texts are plain ASCII.
  EXPECT_EQ(GenreFromText(std::u16string(text.begin(), text.end())), GetParam().genre);
}

// Numbers 0 to 147 give a name, in parentheses or bare, and what follows the closing parenthesis
// is dropped. From 148 on the number stays as text without that parenthesis: "(148)x" gives
// "(148". A parenthesis that is not closed, or not at the start, leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(
    Texts, GenreRuleTest,
    ::testing::Values(
        GenreCase{"number", "(17)", u"Rock"}, GenreCase{"numberAndName", "(17)Rock", u"Rock"},
        GenreCase{"first", "(0)", u"Blues"}, GenreCase{"last", "(147)", u"Synthpop"},
        GenreCase{"beyondTheList", "(200)", u"(200"}, GenreCase{"justBeyond", "(148)x", u"(148"},
        GenreCase{"unclosed", "(17", u"(17"}, GenreCase{"plainName", "Synthpop", u"Synthpop"},
        GenreCase{"parenthesisLater", "Rock (Live)", u"Rock (Live)"},
        // ID3v2.4 writes references as bare numbers.
        GenreCase{"bareNumber", "17", u"Rock"}, GenreCase{"bareNumberBeyond", "200", u"200"},
        GenreCase{"empty", "", u""}),
    [](const auto& test) { return std::string(test.param.name); });

class Id3GenreTest : public TagFileTest, public ::testing::WithParamInterface<GenreCase> {};

TEST_P(Id3GenreTest, ReadsTheGenreFrame) {
  // For "(200)" no field is set, so ReadFrame then also expects ReadId3 to report that it found no
  // tag.
  const TrackInfo info = ReadFrame(3, TextFrame(3, "TCON", GetParam().text));
  EXPECT_EQ(Text(info.genre), GetParam().genre);
}

// TagLib hands over ID3v2.3 references as ID3v2.4 numbers, and drops one that names no genre
// of its list: "(200)" arrives empty.
INSTANTIATE_TEST_SUITE_P(Frames, Id3GenreTest,
                         ::testing::Values(GenreCase{"number", "(17)", u"Rock"},
                                           GenreCase{"numberAndName", "(17)Rock", u"Rock"},
                                           GenreCase{"numberAndOtherName", "(32)Classic",
                                                     u"Classical"},
                                           GenreCase{"beyondTheList", "(200)", u""},
                                           GenreCase{"plainName", "Synthpop", u"Synthpop"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct NumberCase {
  const char* name;
  const char* id;
  std::string text;
  // Both numbers are compared in each case, and the one the frame does not carry has to stay 0.
  int32_t track;
  int32_t year;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << c.name;
}

class Id3NumberTest : public TagFileTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(Id3NumberTest, ParsesLeadingDigits) {
  const TrackInfo info = ReadFrame(4, TextFrame(4, GetParam().id, GetParam().text));
  EXPECT_EQ(info.track, GetParam().track);
  EXPECT_EQ(info.year, GetParam().year);
}

// Reading stops at the first character that is no digit, so "3/12" gives 3 and "/5" gives 0. A
// track too large for int32_t is held at 2147483647. A year takes four digits at most: "200912"
// gives 2009. TYER belongs to version 3 but must also work in the version 4 tag used here.
INSTANTIATE_TEST_SUITE_P(
    Frames, Id3NumberTest,
    ::testing::Values(NumberCase{"trackOfTotal", "TRCK", "3/12", 3, 0},
                      NumberCase{"trackAlone", "TRCK", "12", 12, 0},
                      NumberCase{"trackWithoutDigits", "TRCK", "/5", 0, 0},
                      NumberCase{"trackHuge", "TRCK", "99999999999", 2147483647, 0},
                      NumberCase{"year", "TYER", "1999", 0, 1999},
                      NumberCase{"yearNotANumber", "TYER", "abc", 0, 0},
                      NumberCase{"recordingDate", "TDRC", "2009-05-01", 0, 2009},
                      NumberCase{"recordingTimeCutToFour", "TDRC", "200912", 0, 2009}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Versions and the frame walk

struct VersionCase {
  uint8_t major;
  std::vector<std::string> ids;  // picture, title, artist, album, genre, track, year, comment
};

std::ostream& operator<<(std::ostream& out, const VersionCase& c) {
  return out << "v2." << int{c.major};
}

class Id3VersionTest : public TagFileTest, public ::testing::WithParamInterface<VersionCase> {};

// A 300-byte picture comes first: its size needs more than seven bits, so a size read the
// wrong way for the version would derail the walk before the text frames.
TEST_P(Id3VersionTest, ReadsTheTextFramesAfterAPicture) {
  const uint8_t major = GetParam().major;
  const auto& ids = GetParam().ids;
  // The picture's 300 bytes are stored as 00 00 01 2C in version 3, which read as synchsafe would
  // be 172. In version 4 they are 00 00 02 2C, which read as a plain number would be 556. Either
  // mistake makes the reader look for the title in the wrong place.
  const Bytes frames = Join({Frame(major, ids[0], Bytes(300, 0x11)),
                             TextFrame(major, ids[1], "Title"), TextFrame(major, ids[2], "Artist"),
                             TextFrame(major, ids[3], "Album"), TextFrame(major, ids[4], "(17)"),
                             TextFrame(major, ids[5], "4/10"), TextFrame(major, ids[6], "1987"),
                             Frame(major, ids[7], Join({{0}, B("eng"), {0}, B("Words")}))});
  // The 64 zero bytes of padding check that the walk also ends properly when no frame follows the
  // last one.
  ASSERT_TRUE(ReadId3Of(Join({Id3v2(major, frames, 64), Audio()})));
  EXPECT_EQ(Text(info_.title), u"Title");
  EXPECT_EQ(Text(info_.artist), u"Artist");
  EXPECT_EQ(Text(info_.album), u"Album");
  EXPECT_EQ(Text(info_.genre), u"Rock");
  // The comment frame holds the encoding, the language "eng", an empty description with its zero,
  // and then this text. Neither language nor description may leak into the field.
  EXPECT_EQ(Text(info_.comment), u"Words");
  EXPECT_EQ(info_.track, 4);
  EXPECT_EQ(info_.year, 1987);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Id3VersionTest,
    ::testing::Values(
        VersionCase{2, {"PIC", "TT2", "TP1", "TAL", "TCO", "TRK", "TYE", "COM"}},
        VersionCase{3, {"APIC", "TIT2", "TPE1", "TALB", "TCON", "TRCK", "TYER", "COMM"}},
        VersionCase{4, {"APIC", "TIT2", "TPE1", "TALB", "TCON", "TRCK", "TDRC", "COMM"}}),
    [](const auto& test) { return "v2_" + std::to_string(test.param.major); });

// The artist frame has 5 bytes of content but claims 1000, in a tag that is 30 bytes long without
// its header. The frame read before it has to survive.
TEST_F(TagFileTest, FrameSizeFarPastTheTagStopsTheWalk) {
  const Bytes title = TextFrame(3, "TIT2", "Kept");
  const Bytes artist = Frame(3, "TPE1", Join({{0}, B("Lost")}), 1000);
  ASSERT_TRUE(ReadId3Of(Join({Id3v2(3, Join({title, artist})), Audio()})));
  EXPECT_EQ(Text(info_.title), u"Kept");
  EXPECT_EQ(Text(info_.artist), u"");
}

// The empty artist frame is a bare header. The album behind it is well formed, so its absence from
// the record shows that the walk ended there and did not step over the empty frame.
TEST_F(TagFileTest, ZeroFrameSizeEndsTheWalk) {
  const Bytes frames =
      Join({TextFrame(4, "TIT2", "Kept"), Frame(4, "TPE1", {}, 0), TextFrame(4, "TALB", "Hidden")});
  ASSERT_TRUE(ReadId3Of(Join({Id3v2(4, frames), Audio()})));
  EXPECT_EQ(Text(info_.title), u"Kept");
  EXPECT_EQ(Text(info_.album), u"");
}

// What ID3v2 lacks (a title here, and a genre and a year) comes from ID3v1; what it has wins.
TEST_F(TagFileTest, Id3v1FillsWhatId3v2Lacks) {
  const Bytes tag = Id3v2(3, Join({Frame(3, "COMM", Join({{0}, B("eng"), {0}, B("note")})),
                                   TextFrame(3, "TPE1", "From v2")}));
  ASSERT_TRUE(ReadId3Of(Join({tag, Audio(),
                              Id3v1({.title = "From v1",
                                     .artist = "Artist v1",
                                     .year = "2001",
                                     .comment = "v1 comment",
                                     .genre = 17})})));
  EXPECT_EQ(Text(info_.title), u"From v1");
  // Both tags carry an artist and a comment. The choice is made field by field, so the title of
  // one tag stands beside the artist of the other.
  EXPECT_EQ(Text(info_.artist), u"From v2");
  EXPECT_EQ(Text(info_.comment), u"note");
  EXPECT_EQ(Text(info_.genre), u"Rock");
  EXPECT_EQ(info_.year, 2001);
}

struct RefusedTagCase {
  const char* name;
  // The whole file, not just the tag.
  Bytes bytes;
};

std::ostream& operator<<(std::ostream& out, const RefusedTagCase& c) {
  return out << c.name;
}

class Id3RefusalTest : public TagFileTest, public ::testing::WithParamInterface<RefusedTagCase> {};

TEST_P(Id3RefusalTest, FindsNoTag) {
  EXPECT_FALSE(ReadId3Of(GetParam().bytes));
  EXPECT_EQ(Text(info_.title), u"");
}

// The bare header has 9 bytes, one short of a full ID3v2 header. The version 5 tag differs from a
// readable one in its major version. The short file has 103 bytes, where an ID3v1 tag needs 128.
INSTANTIATE_TEST_SUITE_P(
    Files, Id3RefusalTest,
    ::testing::Values(RefusedTagCase{"empty", {}}, RefusedTagCase{"noTags", Audio()},
                      RefusedTagCase{"headerOnly", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}},
                      RefusedTagCase{"versionFive",
                                     Join({Id3v2(5, TextFrame(4, "TIT2", "x")), Audio()})},
                      // "TAG" in a file shorter than an ID3v1 tag.
                      RefusedTagCase{"shortTag", Join({B("TAG"), Bytes(100, ' ')})}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TagFileTest, MissingFileFindsNothing) {
  EXPECT_FALSE(ReadId3(u"", info_));
  EXPECT_FALSE(ReadId3(folder_.Path("missing.mp3").u16string(), info_));
}

// ---------------------------------------------------------------------------------------
// ID3v1 and APEv2

TEST_F(TagFileTest, Id3v1WithTrackByte) {
  // Trailing spaces are expected to go, and byte E9 to be read as ISO-8859-1. The 30-letter album
  // has no zero behind it, so the reader must stop at the field's width or it would run on into
  // the year.
  ASSERT_TRUE(ReadId3Of(Join({Audio(), Id3v1({.title = "Title   ",
                                              .artist = "Caf\xE9",
                                              .album = std::string(30, 'a'),
                                              .year = "1987",
                                              .comment = "Nice  ",
                                              .track = 9,
                                              .genre = 17})})));
  EXPECT_EQ(Text(info_.title), u"Title");
  EXPECT_EQ(Text(info_.artist), u"Caf\u00E9");
  EXPECT_EQ(Text(info_.album), std::u16string(30, u'a'));
  EXPECT_EQ(info_.year, 1987);
  EXPECT_EQ(Text(info_.comment), u"Nice");
  EXPECT_EQ(info_.track, 9);
  EXPECT_EQ(Text(info_.genre), u"Rock");
}

TEST_F(TagFileTest, Id3v1WithoutTrackByteHasAThirtyByteComment) {
  // With 30 letters the byte that would be the zero before a track number is a "c", so the last
  // byte belongs to the comment and the track stays 0.
  const std::string comment(30, 'c');
  ASSERT_TRUE(ReadId3Of(Join({Audio(), Id3v1({.comment = comment, .genre = 147})})));
  EXPECT_EQ(Text(info_.comment), std::u16string(30, u'c'));
  EXPECT_EQ(info_.track, 0);
  EXPECT_EQ(Text(info_.genre), u"Synthpop");
}

TEST_F(TagFileTest, Id3v1GenreOutsideTheListClearsTheGenre) {
  for (uint8_t genre : {uint8_t{148}, uint8_t{255}}) {
    SCOPED_TRACE(int{genre});
    // Set again in each round, because the round before cleared it; without an old value a reader
    // that leaves the genre alone would pass too.
    std::copy_n(u"old", 4, info_.genre);
    ASSERT_TRUE(ReadId3Of(Join({Audio(), Id3v1({.title = "t", .genre = genre})})));
    EXPECT_EQ(Text(info_.genre), u"");
  }
}

// An APEv2 item: value size, flags, key and its zero, value.
Bytes ApeItem(const std::string& key, const std::string& value) {
  Bytes item;
  // Counts the value alone, without the key or its zero. For Year and 2003 the field says 4 while
  // the item takes 4 + 4 + 4 + 1 + 4 = 17 bytes.
  AppendLe32(item, static_cast<uint32_t>(value.size()));
  AppendLe32(item, 0);
  item.insert(item.end(), key.begin(), key.end());
  item.push_back(0);
  item.insert(item.end(), value.begin(), value.end());
  return item;
}

Bytes ApeTag(const std::vector<std::pair<std::string, std::string>>& items) {
  Bytes body;
  for (const auto& [key, value] : items) {
    const Bytes item = ApeItem(key, value);
    body.insert(body.end(), item.begin(), item.end());
  }
  // The tag has a footer and no header. The identifier and four numbers take 24 bytes and zeros
  // fill it up to 32. Its size field counts the items and the footer together.
  Bytes footer = B("APETAGEX");
  AppendLe32(footer, 2000);
  AppendLe32(footer, static_cast<uint32_t>(body.size() + 32));
  AppendLe32(footer, static_cast<uint32_t>(items.size()));
  AppendLe32(footer, 0);
  footer.resize(32, 0);
  return Join({body, footer});
}

TEST_F(TagFileTest, ApeTagsAreReadBeforeId3v1) {
  ASSERT_TRUE(ReadId3Of(Join({Audio(),
                              ApeTag({{"Title", "Ape Title"},
                                      {"Artist", "Ape Artist"},
                                      {"Genre", "(17)"},
                                      {"Year", "2003"},
                                      {"Track", "5/7"}}),
                              Id3v1({.title = "v1", .album = "v1 Album", .genre = 0})})));
  // Title and genre are in both tags and the APE values win over "v1" and genre 0, which is Blues.
  // The album is in the ID3v1 tag alone and fills the gap.
  EXPECT_EQ(Text(info_.title), u"Ape Title");
  EXPECT_EQ(Text(info_.artist), u"Ape Artist");
  EXPECT_EQ(Text(info_.album), u"v1 Album");
  EXPECT_EQ(Text(info_.genre), u"Rock");
  EXPECT_EQ(info_.year, 2003);
  EXPECT_EQ(info_.track, 5);
}

// A genre number in a tag is a position in this list, so one name missing or added would shift all
// that follow. The size and the names picked from start, middle and end make such a shift visible.
TEST(GenreListTest, HasTheWholeListInOrder) {
  ASSERT_EQ(kGenreNames.size(), 148u);
  EXPECT_EQ(kGenreNames[0], u"Blues");
  EXPECT_EQ(kGenreNames[17], u"Rock");
  EXPECT_EQ(kGenreNames[79], u"Hard Rock");
  EXPECT_EQ(kGenreNames[126], u"Goa");
  EXPECT_EQ(kGenreNames[147], u"Synthpop");
  for (const auto name : kGenreNames) {
    EXPECT_FALSE(name.empty());
  }
}

// ---------------------------------------------------------------------------------------
// Field lengths

TEST(SetTrackTextTest, CutsAt254UnitsWithoutSplittingAPair) {
  struct Case {
    std::u16string text;
    std::u16string kept;
  };
  const std::u16string pair = u"\U0001F600";
  // The emoji takes two units. After 253 letters it would end at unit 255, and a cut at 254 would
  // leave half of it, so the whole pair goes and 253 units remain. After 252 letters it ends
  // exactly at 254 and stays.
  for (const Case& c :
       {Case{u"short", u"short"}, Case{std::u16string(300, u'x'), std::u16string(254, u'x')},
        Case{std::u16string(253, u'x') + pair, std::u16string(253, u'x')},
        Case{std::u16string(252, u'x') + pair, std::u16string(252, u'x') + pair}, Case{u"", u""}}) {
    char16_t field[kFieldUnits];
    // Filled with a visible character first, so that the check below finds any unit behind the
    // text that SetTrackText did not set to zero.
    std::fill(std::begin(field), std::end(field), u'#');
    SetTrackText(field, c.text);
    EXPECT_EQ(Text(field), c.kept);
    EXPECT_TRUE(std::all_of(field + c.kept.size(), field + kFieldUnits,
                            [](char16_t unit) { return unit == 0; }));
  }
}

// ---------------------------------------------------------------------------------------
// WAV tags

TEST_F(TagFileTest, WavInfoTextsAreRead) {
  const auto info = [](const std::string& id, const std::string& text) {
    Bytes chunk = B(id);
    // The size includes the text's closing zero but not the pad byte. "Wav Title" makes 10 and
    // needs no pad; "Wav Artist" makes 11 and gets one.
    AppendLe32(chunk, static_cast<uint32_t>(text.size() + 1));
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.push_back(0);
    // RiffBuilder adds no padding. Keeping each entry even here also keeps the whole LIST body
    // even, so the data chunk after it starts where a reader expects it.
    if ((text.size() + 1) % 2 != 0) {
      chunk.push_back(0);
    }
    return chunk;
  };
  const Bytes list = Join({B("INFO"), info("INAM", "Wav Title"), info("IART", "Wav Artist"),
                           info("IPRD", "Wav Album"), info("ICMT", "all the metadata"),
                           info("IGNR", "Jazz"), info("ICRD", "1984-01-02"), info("ITRK", "6")});
  const fs::path wav = folder_.Path("song.wav");
  RiffBuilder().FmtPcm(1, 8000, 16).Chunk("LIST", list).Data(Bytes(800, 0)).WriteTo(wav);
  ASSERT_TRUE(ReadWavTags(wav.u16string(), info_));
  EXPECT_EQ(Text(info_.title), u"Wav Title");
  EXPECT_EQ(Text(info_.artist), u"Wav Artist");
  EXPECT_EQ(Text(info_.album), u"Wav Album");
  EXPECT_EQ(Text(info_.comment), u"all the metadata");
  EXPECT_EQ(Text(info_.genre), u"Jazz");
  EXPECT_EQ(info_.year, 1984);
  EXPECT_EQ(info_.track, 6);

  // A WAV file without tags has none to give.
  RiffBuilder().FmtPcm(1, 8000, 16).Data(Bytes(800, 0)).WriteTo(wav);
  // info_ still holds the texts of the first file, so the return value alone is checked.
  EXPECT_FALSE(ReadWavTags(wav.u16string(), info_));
  // This test never wrote song.mp3, so here the path leads to no file.
  EXPECT_FALSE(ReadWavTags(path_.u16string(), info_));
}

// ---------------------------------------------------------------------------------------
// Vorbis comments

bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

class VorbisCommentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and GoogleTest then does not run the test body, so a machine
    // without these programs reports skipped tests and no failures.
    if (!RunShell("command -v sox >/dev/null && command -v oggenc >/dev/null")) {
      GTEST_SKIP() << "sox and oggenc are needed to make the test files";
    }
    // A tenth of a second at 8000 Hz, mono, 16 bits: 800 samples of a 440 Hz sine.
    ASSERT_TRUE(
        RunShell("sox -D -V1 -n -r 8000 -c 1 -b 16 '" + wav_.string() + "' synth 0.1 sine 440"));
  }

  // Encodes the sine with these "NAME=value" comments.
  bool Encode(const std::vector<std::string>& comments) {
    std::string command = "oggenc -Q";
    for (const auto& comment : comments) {
      // The quotes let a comment contain spaces; the comment itself must contain no single quote.
      command += " -c '" + comment + "'";
    }
    return RunShell(command + " '" + wav_.string() + "' -o '" + ogg_.string() + "'");
  }

  TempFolder folder_;
  fs::path wav_ = folder_.Path("tone.wav");
  fs::path ogg_ = folder_.Path("tone.ogg");
  TrackInfo info_{};
};

TEST_F(VorbisCommentTest, FillsTheRecordWhateverTheCaseOfTheNames) {
  // The title is given twice in different case, and the later one has to win. TITLEX checks that
  // the whole name is compared, not just its beginning.
  ASSERT_TRUE(Encode({"title=First", "TITLE=Lower Case Wins Later", "Artist=Someone",
                      "ALBUM=Caf\xC3\xA9 \xE2\x82\xAC", "genre=Synthpop", "Comment=Fine",
                      "TrackNumber=7/9", "DATE=1999-04-01", "TITLEX=ignored"}));
  ASSERT_TRUE(ReadVorbisComments(ogg_.u16string(), info_));
  EXPECT_EQ(Text(info_.title), u"Lower Case Wins Later");
  EXPECT_EQ(Text(info_.artist), u"Someone");
  EXPECT_EQ(Text(info_.album), u"Caf\u00E9 \u20AC");
  EXPECT_EQ(Text(info_.genre), u"Synthpop");
  EXPECT_EQ(Text(info_.comment), u"Fine");
  EXPECT_EQ(info_.track, 7);
  EXPECT_EQ(info_.year, 1999);
}

TEST_F(VorbisCommentTest, LongValuesKeep254Characters) {
  // The title is cut from 300 characters to 254, while 70 letters stay whole. The emoji arrives as
  // four UTF-8 bytes and has to become one surrogate pair.
  ASSERT_TRUE(Encode({"title=" + std::string(300, 'x'), "artist=" + std::string(70, 'y'),
                      "album=\xF0\x9F\x98\x80 and more"}));
  ASSERT_TRUE(ReadVorbisComments(ogg_.u16string(), info_));
  EXPECT_EQ(Text(info_.title), std::u16string(254, u'x'));
  EXPECT_EQ(Text(info_.artist), std::u16string(70, u'y'));
  EXPECT_EQ(Text(info_.album), u"\U0001F600 and more");
}

TEST_F(VorbisCommentTest, DescriptionServesWhenThereIsNoComment) {
  ASSERT_TRUE(Encode({"DESCRIPTION=described"}));
  ASSERT_TRUE(ReadVorbisComments(ogg_.u16string(), info_));
  EXPECT_EQ(Text(info_.comment), u"described");
}

TEST_F(VorbisCommentTest, NonOggFilesHaveNoComments) {
  // The WAV file made in SetUp exists and can be read, so it is refused for its content; the two
  // paths after it lead to no file at all.
  EXPECT_FALSE(ReadVorbisComments(wav_.u16string(), info_));
  EXPECT_FALSE(ReadVorbisComments(folder_.Path("missing.ogg").u16string(), info_));
  EXPECT_FALSE(ReadVorbisComments(u"", info_));
}

}  // namespace
}  // namespace qv
