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

#include "audio/RiffBuilder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr size_t kId3v1Bytes = 128;
constexpr size_t kFieldUnits = QV_TRACK_TEXT_UNITS;
// Enough audio-like bytes between the tags that neither reader can mistake one for the other.
constexpr size_t kAudioBytes = 600;

Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

void AppendBe(Bytes& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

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
  if (major == 2) {
    AppendBe(out, size, 3);
  } else {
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
  out.resize(out.size() + padding, 0);
  return out;
}

struct Id3v1Fields {
  std::string title = {};
  std::string artist = {};
  std::string album = {};
  std::string year = {};
  std::string comment = {};
  std::optional<uint8_t> track = {};  // ID3v1.1
  uint8_t genre = 255;
};

Bytes Id3v1(const Id3v1Fields& fields) {
  Bytes out = B("TAG");
  const auto put = [&out](const std::string& text, size_t width) {
    Bytes field(width, 0);
    std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
    out.insert(out.end(), field.begin(), field.end());
  };
  put(fields.title, 30);
  put(fields.artist, 30);
  put(fields.album, 30);
  put(fields.year, 4);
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

Bytes Audio() {
  return Bytes(kAudioBytes, 0xFB);
}

std::u16string Text(const char16_t (&field)[kFieldUnits]) {
  return std::u16string(field, std::find(field, field + kFieldUnits, u'\0'));
}

// Writes bytes to a file of its own and reads its tags as the player would.
class TagFileTest : public ::testing::Test {
 protected:
  bool ReadId3Of(const Bytes& bytes) {
    WriteFileBytes(path_, bytes);
    return ReadId3(path_.u16string(), info_);
  }

  // The tag with the one frame, read; the title starts as "old" to show untouched fields.
  TrackInfo ReadFrame(uint8_t major, const Bytes& frame) {
    TrackInfo info{};
    std::copy_n(u"old", 4, info.title);
    WriteFileBytes(path_, Join({Id3v2(major, frame), Audio()}));
    EXPECT_TRUE(ReadId3(path_.u16string(), info));
    return info;
  }

  TempFolder folder_;
  fs::path path_ = folder_.Path("song.mp3");
  TrackInfo info_{};
};

// ---------------------------------------------------------------------------------------
// Text encodings of ID3v2 frames

struct EncodingCase {
  const char* name;
  Bytes content;
  std::u16string title;
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& c) {
  return out << c.name;
}

class Id3TextEncodingTest : public TagFileTest,
                            public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Id3TextEncodingTest, DecodesTheTitle) {
  const TrackInfo info = ReadFrame(3, Frame(3, "TIT2", GetParam().content));
  EXPECT_EQ(Text(info.title), GetParam().title);
  EXPECT_EQ(info.title[kFieldUnits - 1], u'\0');
}

Bytes Repeated(Bytes prefix, const Bytes& unit, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    prefix.insert(prefix.end(), unit.begin(), unit.end());
  }
  return prefix;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Id3TextEncodingTest,
    ::testing::Values(
        EncodingCase{"codePage", Join({{0}, B("Hello")}), u"Hello"},
        EncodingCase{"codePageHighBytes", {0, 0x80, 0xE9, 0x9F, 0x81}, u"\u20AC\u00E9\u0178\u0081"},
        EncodingCase{"codePageStopsAtZero", {0, 'A', 0, 'B'}, u"A"},
        EncodingCase{"codePageEmpty", {0}, u""},
        EncodingCase{"codePageCutTo254", Repeated({0}, {'x'}, 300), std::u16string(254, u'x')},
        EncodingCase{"littleEndianBom", {1, 0xFF, 0xFE, 'A', 0, 'B', 0}, u"AB"},
        EncodingCase{"bigEndianBom", {1, 0xFE, 0xFF, 0, 'A', 0, 'B'}, u"AB"},
        EncodingCase{"bomOddLength", {1, 0xFF, 0xFE, 'A', 0, 'B'}, u"A"},
        EncodingCase{"bomEmbeddedZero", {1, 0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, u"A"},
        EncodingCase{"bomOnly", {1, 0xFF, 0xFE}, u""},
        EncodingCase{"utf16CutTo254", Repeated({1, 0xFE, 0xFF}, {0x04, 0x10}, 300),
                     std::u16string(254, u'\u0410')},
        EncodingCase{"bigEndianWithoutBom", {2, 0x00, 'A', 0x20, 0xAC}, u"A\u20AC"},
        EncodingCase{"utf8", Join({{3}, B("Caf\xC3\xA9 \xE2\x82\xAC")}), u"Caf\u00E9 \u20AC"},
        EncodingCase{"utf16WithoutBomIsSkipped", {1, 'A', 0, 'B', 0}, u"old"},
        EncodingCase{"unknownEncodingIsSkipped", {7, 'A', 'B'}, u"old"},
        EncodingCase{"encodingByteOnlyIsSkipped", {1}, u"old"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Genre and number frames

struct GenreCase {
  const char* name;
  std::string text;
  std::u16string genre;
};

std::ostream& operator<<(std::ostream& out, const GenreCase& c) {
  return out << c.name;
}

class Id3GenreTest : public TagFileTest, public ::testing::WithParamInterface<GenreCase> {};

TEST_P(Id3GenreTest, AppliesTheGenreRule) {
  const TrackInfo info = ReadFrame(3, TextFrame(3, "TCON", GetParam().text));
  EXPECT_EQ(Text(info.genre), GetParam().genre);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Id3GenreTest,
    ::testing::Values(
        GenreCase{"number", "(17)", u"Rock"}, GenreCase{"numberAndName", "(17)Rock", u"Rock"},
        GenreCase{"first", "(0)", u"Blues"}, GenreCase{"last", "(147)", u"Synthpop"},
        GenreCase{"beyondTheList", "(200)", u"(200"}, GenreCase{"justBeyond", "(148)x", u"(148"},
        GenreCase{"unclosed", "(17", u"(17"}, GenreCase{"plainName", "Synthpop", u"Synthpop"},
        GenreCase{"parenthesisLater", "Rock (Live)", u"Rock (Live)"}),
    [](const auto& test) { return std::string(test.param.name); });

struct NumberCase {
  const char* name;
  const char* id;
  std::string text;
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
  std::vector<std::string> ids;  // picture, title, artist, album, genre, track, year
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
  const Bytes frames = Join({Frame(major, ids[0], Bytes(300, 0x11)),
                             TextFrame(major, ids[1], "Title"), TextFrame(major, ids[2], "Artist"),
                             TextFrame(major, ids[3], "Album"), TextFrame(major, ids[4], "(17)"),
                             TextFrame(major, ids[5], "4/10"), TextFrame(major, ids[6], "1987")});
  ASSERT_TRUE(ReadId3Of(Join({Id3v2(major, frames, 64), Audio()})));
  EXPECT_EQ(Text(info_.title), u"Title");
  EXPECT_EQ(Text(info_.artist), u"Artist");
  EXPECT_EQ(Text(info_.album), u"Album");
  EXPECT_EQ(Text(info_.genre), u"Rock");
  EXPECT_EQ(info_.track, 4);
  EXPECT_EQ(info_.year, 1987);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Id3VersionTest,
    ::testing::Values(VersionCase{2, {"PIC", "TT2", "TP1", "TAL", "TCO", "TRK", "TYE"}},
                      VersionCase{3, {"APIC", "TIT2", "TPE1", "TALB", "TCON", "TRCK", "TYER"}},
                      VersionCase{4, {"APIC", "TIT2", "TPE1", "TALB", "TCON", "TRCK", "TDRC"}}),
    [](const auto& test) { return "v2_" + std::to_string(test.param.major); });

TEST_F(TagFileTest, FrameSizesThatRunPastTheTagStopTheWalk) {
  const Bytes title = TextFrame(3, "TIT2", "Kept");
  const Bytes artistContent = Join({{0}, B("Lost")});
  // The artist frame's content is 5 bytes and it ends the tag; each size claims more.
  const uint32_t pastTheTag = 1000;
  const uint32_t headerPastTheTag = 5 + 10;  // the real room after the frame's own header
  for (uint32_t declared : {pastTheTag, headerPastTheTag}) {
    SCOPED_TRACE(declared);
    info_ = TrackInfo{};
    const Bytes frames = Join({title, Frame(3, "TPE1", artistContent, declared)});
    ASSERT_TRUE(ReadId3Of(Join({Id3v2(3, frames), Audio()})));
    EXPECT_EQ(Text(info_.title), u"Kept");
    EXPECT_EQ(Text(info_.artist), u"");
  }
}

TEST_F(TagFileTest, ZeroFrameSizeEndsTheWalk) {
  const Bytes frames =
      Join({TextFrame(4, "TIT2", "Kept"), Frame(4, "TPE1", {}, 0), TextFrame(4, "TALB", "Hidden")});
  ASSERT_TRUE(ReadId3Of(Join({Id3v2(4, frames), Audio()})));
  EXPECT_EQ(Text(info_.title), u"Kept");
  EXPECT_EQ(Text(info_.album), u"");
}

TEST_F(TagFileTest, TagSizeBeyondTheFileFallsBackToId3v1) {
  const Bytes tag = Id3v2(3, TextFrame(3, "TIT2", "From v2"), 0, 5000);
  ASSERT_TRUE(ReadId3Of(Join({tag, Audio(), Id3v1({.title = "From v1"})})));
  EXPECT_EQ(Text(info_.title), u"From v1");

  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path_.c_str(), "rb"),
                                                               &std::fclose);
  ASSERT_NE(stream, nullptr);
  TrackInfo info{};
  EXPECT_FALSE(ReadId3v2(stream.get(), info));
}

TEST_F(TagFileTest, Id3v2WinsOverId3v1EvenWithoutKnownFrames) {
  const Bytes tag = Id3v2(3, Frame(3, "COMM", Join({{0}, B("eng"), {0}, B("note")})));
  ASSERT_TRUE(
      ReadId3Of(Join({tag, Audio(), Id3v1({.title = "From v1", .year = "2001", .genre = 17})})));
  EXPECT_EQ(Text(info_.title), u"");
  EXPECT_EQ(Text(info_.genre), u"");
  EXPECT_EQ(info_.year, 0);
}

struct RefusedTagCase {
  const char* name;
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

INSTANTIATE_TEST_SUITE_P(
    Files, Id3RefusalTest,
    ::testing::Values(RefusedTagCase{"empty", {}}, RefusedTagCase{"noTags", Audio()},
                      RefusedTagCase{"headerOnly", {'I', 'D', '3', 3, 0, 0, 0, 0, 0}},
                      RefusedTagCase{"versionFive",
                                     Join({Id3v2(5, TextFrame(4, "TIT2", "x")), Audio()})},
                      // Shorter than a header and one frame of its version.
                      RefusedTagCase{"tinyV22Tag", Join({Id3v2(2, Bytes(5, 0)), Audio()})},
                      RefusedTagCase{"tinyV23Tag", Join({Id3v2(3, Bytes(9, 0)), Audio()})},
                      // "TAG" in a file shorter than an ID3v1 tag.
                      RefusedTagCase{"shortTag", Join({B("TAG"), Bytes(100, ' ')})}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TagFileTest, MissingFileFindsNothing) {
  EXPECT_FALSE(ReadId3(u"", info_));
  EXPECT_FALSE(ReadId3(folder_.Path("missing.mp3").u16string(), info_));
}

TEST_F(TagFileTest, ReadersLeaveTheStreamWhereItWas) {
  const Bytes tag = Id3v2(3, TextFrame(3, "TIT2", "v2"));
  WriteFileBytes(path_, Join({tag, Audio(), Id3v1({.title = "v1"})}));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path_.c_str(), "rb"),
                                                               &std::fclose);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fseek(stream.get(), 77, SEEK_SET), 0);
  ASSERT_TRUE(ReadId3v2(stream.get(), info_));
  EXPECT_EQ(std::ftell(stream.get()), 77);
  ASSERT_TRUE(ReadId3v1(stream.get(), info_));
  EXPECT_EQ(std::ftell(stream.get()), 77);
  EXPECT_EQ(Text(info_.title), u"v1");
}

// ---------------------------------------------------------------------------------------
// ID3v1

TEST_F(TagFileTest, Id3v1WithTrackByte) {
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
  const std::string comment(30, 'c');
  ASSERT_TRUE(ReadId3Of(Join({Audio(), Id3v1({.comment = comment, .genre = 147})})));
  EXPECT_EQ(Text(info_.comment), std::u16string(30, u'c'));
  EXPECT_EQ(info_.track, 0);
  EXPECT_EQ(Text(info_.genre), u"Synthpop");
}

TEST_F(TagFileTest, Id3v1GenreOutsideTheListClearsTheGenre) {
  for (uint8_t genre : {uint8_t{148}, uint8_t{255}}) {
    SCOPED_TRACE(int{genre});
    std::copy_n(u"old", 4, info_.genre);
    ASSERT_TRUE(ReadId3Of(Join({Audio(), Id3v1({.title = "t", .genre = genre})})));
    EXPECT_EQ(Text(info_.genre), u"");
  }
}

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
// DecodeUtf8

constexpr char16_t kSentinel = 0xEEEE;

struct Utf8Case {
  const char* name;
  Bytes bytes;
  size_t capacity;
  std::u16string text;
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c) {
  return out << c.name;
}

class DecodeUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, DecodesWithinTheSourceAndTheCapacity) {
  const Utf8Case& c = GetParam();
  // The source sits in a buffer of exactly its length, so a read past it is caught by the
  // address sanitizer.
  const auto source = std::make_unique<uint8_t[]>(std::max<size_t>(c.bytes.size(), 1));
  std::copy(c.bytes.begin(), c.bytes.end(), source.get());
  std::vector<char16_t> destination(c.capacity + 4, kSentinel);

  const size_t written = DecodeUtf8(source.get(), c.bytes.size(), destination.data(), c.capacity);
  EXPECT_EQ(written, c.text.size());
  EXPECT_EQ(std::u16string(destination.data(), written), c.text);
  EXPECT_EQ(destination[written], u'\0');
  for (size_t i = c.capacity; i < destination.size(); ++i) {
    EXPECT_EQ(destination[i], kSentinel) << "unit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUtf8Test,
    ::testing::Values(
        Utf8Case{"ascii", B("abc"), 10, u"abc"},
        Utf8Case{"twoByte", {'C', 0xC3, 0xA9}, 10, u"C\u00E9"},
        Utf8Case{"threeByte", {0xE2, 0x82, 0xAC, 0xE3, 0x81, 0x82}, 10, u"\u20AC\u3042"},
        // A four-byte lead is taken as a three-byte one, kept to 16 bits; the fourth byte
        // is then a continuation where a character should begin.
        Utf8Case{"fourByteLead", {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, 10, u"a\u07D8"},
        Utf8Case{"strayContinuationEnds", {'a', 0x80, 'b'}, 10, u"a"},
        Utf8Case{"continuationNotChecked", {0xC3, 'A'}, 10, u"\u00C1"},
        Utf8Case{"zeroByteEnds", {'a', 'b', 0, 'c'}, 10, u"ab"},
        Utf8Case{"zeroInsideACharacterEnds", {'a', 0xC3, 0, 'b'}, 10, u"a"},
        Utf8Case{"cutTwoByteAtTheEnd", {'a', 0xC3}, 10, u"a"},
        Utf8Case{"cutThreeByteAtTheEnd", {'a', 0xE2, 0x82}, 10, u"a"},
        Utf8Case{"lengthBoundsTheText", B("abcdef"), 4, u"abc"},
        Utf8Case{"capacityLeavesRoomForZero", B("abcdef"), 3, u"ab"},
        Utf8Case{"capacityCountsCharacters", {0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC}, 2, u"\u20AC"},
        Utf8Case{"capacityOne", B("abc"), 1, u""}, Utf8Case{"emptySource", {}, 5, u""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DecodeUtf8CapacityTest, ZeroCapacityWritesNothing) {
  const uint8_t bytes[] = {'a'};
  char16_t destination = kSentinel;
  EXPECT_EQ(DecodeUtf8(bytes, sizeof bytes, &destination, 0), 0u);
  EXPECT_EQ(destination, kSentinel);
}

// ---------------------------------------------------------------------------------------
// Vorbis comments

bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

class VorbisCommentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunShell("command -v sox >/dev/null && command -v oggenc >/dev/null")) {
      GTEST_SKIP() << "sox and oggenc are needed to make the test files";
    }
    ASSERT_TRUE(
        RunShell("sox -D -V1 -n -r 8000 -c 1 -b 16 '" + wav_.string() + "' synth 0.1 sine 440"));
  }

  // Encodes the sine with these "NAME=value" comments.
  bool Encode(const std::vector<std::string>& comments) {
    std::string command = "oggenc -Q";
    for (const auto& comment : comments) {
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
  ASSERT_TRUE(Encode({"title=First", "TITLE=Lower Case Wins Later", "Artist=Someone",
                      "ALBUM=Caf\xC3\xA9 \xE2\x82\xAC", "genre=Synthpop", "Comment=Fine",
                      "TrackNumber=7/9", "DATE=1999", "TITLEX=ignored"}));
  ASSERT_TRUE(ReadVorbisComments(ogg_.u16string(), info_));
  EXPECT_EQ(Text(info_.title), u"Lower Case Wins Later");
  EXPECT_EQ(Text(info_.artist), u"Someone");
  EXPECT_EQ(Text(info_.album), u"Caf\u00E9 \u20AC");
  EXPECT_EQ(Text(info_.genre), u"Synthpop");
  EXPECT_EQ(Text(info_.comment), u"Fine");
  EXPECT_EQ(info_.track, 7);
  EXPECT_EQ(info_.year, 0);
}

TEST_F(VorbisCommentTest, LongValuesAreCutTo63Characters) {
  const std::string longTitle(70, 'x');
  ASSERT_TRUE(Encode({"title=" + longTitle, "artist=" + std::string(63, 'y')}));
  ASSERT_TRUE(ReadVorbisComments(ogg_.u16string(), info_));
  EXPECT_EQ(Text(info_.title), std::u16string(63, u'x'));
  EXPECT_EQ(Text(info_.artist), std::u16string(63, u'y'));
}

TEST_F(VorbisCommentTest, NonOggFilesHaveNoComments) {
  EXPECT_FALSE(ReadVorbisComments(wav_.u16string(), info_));
  EXPECT_FALSE(ReadVorbisComments(folder_.Path("missing.ogg").u16string(), info_));
  EXPECT_FALSE(ReadVorbisComments(u"", info_));
}

}  // namespace
}  // namespace qv
