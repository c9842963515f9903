/*
 * Checks loading, fallback and encoding of the UI texts in language files. QlgBytes assembles a
 * file in memory, the fixture writes it into a scratch folder, and the test loads it into table_
 * or reads its name or entries directly. Several tests first fill the table with marker texts, so
 * that a load which left old entries behind would be noticed. After a refused file the table is
 * expected to hold the built-in English texts, whatever it held before.
 */
#include "skin/StringTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "resources/BuiltInStrings.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Builds language files byte by byte, independent of the program's own encoder, so that
// broken files can be written too.
class QlgBytes {
 public:
  // A literal passed here ends at its first zero byte, because it becomes a string_view by its C
  // string length. Zero bytes go in through U16 and U32 instead.
  QlgBytes& Raw(std::string_view raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  // Low byte first: 400 is 0x0190 and is stored as 90 01.
  QlgBytes& U16(uint16_t value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    bytes_.push_back(static_cast<char>(value >> 8));
    return *this;
  }
  // The low half goes first, so a count of 112 is stored as 70 00 00 00.
  QlgBytes& U32(uint32_t value) {
    U16(static_cast<uint16_t>(value & 0xFFFF));
    return U16(static_cast<uint16_t>(value >> 16));
  }
  // The prefix counts UTF-16 units, not bytes: "T0" becomes 02 00 54 00 30 00. It has 16 bits, so
  // texts must stay below 65536 units for the prefix to match.
  QlgBytes& Entry(std::u16string_view text) {
    U16(static_cast<uint16_t>(text.size()));
    for (char16_t unit : text) {
      U16(static_cast<uint16_t>(unit));
    }
    return *this;
  }
  // A header and entries "T0", "T1", ... for the first n entries.
  static QlgBytes Numbered(uint32_t count, uint32_t written) {
    QlgBytes file;
    // The header takes count as given while written decides how many entries follow, so differing
    // numbers make a file that promises more than it holds.
    file.Raw("QLNG").U32(count);
    for (uint32_t i = 0; i < written; ++i) {
      file.Entry(Numbered(i));
    }
    return file;
  }
  static std::u16string Numbered(uint32_t i) { return u"T" + FromUtf8(std::to_string(i)); }

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("qv-strings-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Write(const std::string& name, const QlgBytes& file) {
    const fs::path path = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, before a caller
    // gets the path and loads the file.
    std::ofstream(path, std::ios::binary) << file.Bytes();
    return FromUtf8(path.string());
  }

  // Fills every entry with a marker so that a load visibly replaces all of them.
  void FillWithMarkers() {
    std::vector<std::u16string> markers(kUiStringCount, u"old");
    std::vector<uint8_t> bytes;
    // A failed ASSERT here returns from this helper alone; the calling test carries on.
    ASSERT_TRUE(EncodeLanguageFile(markers, bytes));
    const fs::path path = dir_ / "markers.qlg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    ASSERT_TRUE(table_.LoadLanguageFile(FromUtf8(path.string())));
    ASSERT_EQ(table_.GetUiString(50), u"old");
  }

  void ExpectAllEnglish() {
    for (int i = 0; i < kUiStringCount; ++i) {
      EXPECT_EQ(table_.GetUiString(i), BuiltInUiString(i)) << "entry " << i;
    }
  }

  fs::path dir_;
  StringTable table_;
};

TEST_F(StringTableTest, EmptyUntilLoadedThenEnglish) {
  EXPECT_TRUE(table_.GetUiString(kStrUnknownArtist).empty());
  table_.LoadBuiltIn();
  EXPECT_EQ(table_.GetUiString(kStrUnknownArtist), u"(unknown artist)");
  EXPECT_EQ(table_.GetUiString(0), u"(language)");
  ExpectAllEnglish();
  table_.Clear();
  EXPECT_TRUE(table_.GetUiString(0).empty());
}

TEST_F(StringTableTest, IndexOutsideTableIsEmpty) {
  table_.LoadBuiltIn();
  EXPECT_TRUE(table_.GetUiString(-1).empty());
  EXPECT_TRUE(table_.GetUiString(kUiStringCount).empty());
}

TEST_F(StringTableTest, GlobalTableStartsEnglish) {
  EXPECT_EQ(GetUiString(kStrUnknownArtist), u"(unknown artist)");
  // Compares addresses: repeated calls must hand out the same table, or a language loaded through
  // one reference would not show through another.
  EXPECT_EQ(&UiStrings(), &UiStrings());
}

TEST_F(StringTableTest, ShortFileTranslatesItsEntriesAndKeepsEnglishForTheRest) {
  table_.LoadBuiltIn();
  ASSERT_TRUE(table_.LoadLanguageFile(Write("fifty.qlg", QlgBytes::Numbered(50, 50))));
  // Entries 0 to 49 come from the file; 50 is the first one past its end and 111 the last of the
  // table.
  EXPECT_EQ(table_.GetUiString(0), u"T0");
  EXPECT_EQ(table_.GetUiString(49), u"T49");
  EXPECT_EQ(table_.GetUiString(50), BuiltInUiString(50));
  EXPECT_EQ(table_.GetUiString(111), BuiltInUiString(111));
}

TEST_F(StringTableTest, EntriesBeyondTheTableAreIgnored) {
  ASSERT_TRUE(table_.LoadLanguageFile(Write("long.qlg", QlgBytes::Numbered(200, 200))));
  EXPECT_EQ(table_.GetUiString(111), u"T111");
  // The file does hold an entry 112, but the table ends at 111, so the lookup counts as out of
  // range.
  EXPECT_TRUE(table_.GetUiString(112).empty());
}

TEST_F(StringTableTest, CountBeyondTheTableNeedsOnlyTheFirstEntries) {
  // Entries past 111 are never read, so a file cut off after them still loads.
  ASSERT_TRUE(table_.LoadLanguageFile(Write("cut.qlg", QlgBytes::Numbered(500, 112))));
  EXPECT_EQ(table_.GetUiString(111), u"T111");
}

TEST_F(StringTableTest, NonAsciiAndEmptyTextsSurvive) {
  QlgBytes file;
  file.Raw("QLNG").U32(3).Entry(u"Deutsch").Entry(u"Medienübersicht").Entry(u"");
  ASSERT_TRUE(table_.LoadLanguageFile(Write("de.qlg", file)));
  EXPECT_EQ(table_.GetUiString(1), u"Medienübersicht");
  EXPECT_EQ(table_.GetUiString(2), u"");
}

TEST_F(StringTableTest, ZeroEntriesLoadAsEnglishButHaveNoName) {
  FillWithMarkers();
  const std::u16string path = Write("none.qlg", QlgBytes::Numbered(0, 0));
  // A count of zero is well formed, so the load succeeds and the English texts replace the
  // markers. The name is entry 0, which this file lacks, so reading it fails and must leave the
  // caller's string alone.
  EXPECT_TRUE(table_.LoadLanguageFile(path));
  ExpectAllEnglish();
  std::u16string name = u"unchanged";
  EXPECT_FALSE(ReadLanguageName(path, name));
  EXPECT_EQ(name, u"unchanged");
}

TEST_F(StringTableTest, LongestEntryIsAcceptedOneMoreIsNot) {
  const std::u16string longest(kMaxLanguageEntryUnits, u'x');
  QlgBytes ok;
  ok.Raw("QLNG").U32(1).Entry(longest);
  ASSERT_TRUE(table_.LoadLanguageFile(Write("ok.qlg", ok)));
  EXPECT_EQ(table_.GetUiString(0), longest);

  QlgBytes tooLong;
  tooLong.Raw("QLNG").U32(1).Entry(longest + u"x");
  // The table still holds the long text from the first load, so this also shows that a refused
  // file resets the table instead of keeping the previous language.
  EXPECT_FALSE(table_.LoadLanguageFile(Write("260.qlg", tooLong)));
  ExpectAllEnglish();
}

TEST_F(StringTableTest, BrokenFilesLeaveTheWholeTableEnglish) {
  // Entries 0 to 6 are good, and so are 8 to 111 after the bad one. A loader that skipped entry 7
  // or kept what came before it would leave translated texts in the table.
  QlgBytes entry7TooLong = QlgBytes::Numbered(112, 7);
  entry7TooLong.Entry(std::u16string(300, u'y'));
  for (uint32_t i = 8; i < 112; ++i) {
    entry7TooLong.Entry(QlgBytes::Numbered(i));
  }
  QlgBytes endsInsideLength = QlgBytes::Numbered(112, 20);
  endsInsideLength.Raw("\x05");  // one byte of the next length field
  QlgBytes endsInsideText = QlgBytes::Numbered(112, 20);
  endsInsideText.U16(5).U16(u'a');  // promises five units, carries one
  // The count needs four bytes and gets two, so the file ends inside the header.
  QlgBytes noCount;
  noCount.Raw("QLNG").U16(3);

  const struct {
    const char* name;
    QlgBytes file;
  } cases[] = {
      {"entry 7 of length 300", entry7TooLong},
      {"count beyond the file", QlgBytes::Numbered(60, 59)},
      {"ends inside a length", endsInsideLength},
      {"ends inside a text", endsInsideText},
      {"count cut short", noCount},
      {"empty file", QlgBytes()},
      {"magic byte 0", QlgBytes().Raw("XLNG").U32(1).Entry(u"x")},
      {"magic byte 1", QlgBytes().Raw("QXNG").U32(1).Entry(u"x")},
      {"magic byte 2", QlgBytes().Raw("QLXG").U32(1).Entry(u"x")},
      {"magic byte 3", QlgBytes().Raw("QLNX").U32(1).Entry(u"x")},
      {"lower-case magic", QlgBytes().Raw("qlng").U32(1).Entry(u"x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case, because the one before left the table English and a load that did
    // nothing would then pass unnoticed.
    FillWithMarkers();
    const std::u16string path = Write("broken.qlg", c.file);
    EXPECT_FALSE(table_.LoadLanguageFile(path));
    ExpectAllEnglish();
    std::u16string name = u"unchanged";
    // Several of these files have a sound entry 0, so reading the name may succeed. The check is
    // that a failure leaves the string as it was.
    if (!ReadLanguageName(path, name)) {
      EXPECT_EQ(name, u"unchanged");
    }
  }
}

TEST_F(StringTableTest, MissingFileFailsAsEnglish) {
  FillWithMarkers();
  const std::u16string missing = FromUtf8((dir_ / "missing.qlg").string());
  EXPECT_FALSE(table_.LoadLanguageFile(missing));
  ExpectAllEnglish();
  std::u16string name;
  EXPECT_FALSE(ReadLanguageName(missing, name));
  // The path exists but cannot be read as a file, which has to end like a missing one.
  EXPECT_FALSE(table_.LoadLanguageFile(FromUtf8(dir_.string())));  // a folder
  ExpectAllEnglish();
}

TEST_F(StringTableTest, LanguageNameIsEntryZeroAlone) {
  // The name reads even when a later entry is broken: only entry 0 is looked at.
  QlgBytes file;
  // Entry 1 promises 400 units and the file stops right there.
  file.Raw("QLNG").U32(112).Entry(u"Español").U16(400);
  std::u16string name;
  ASSERT_TRUE(ReadLanguageName(Write("es.qlg", file), name));
  EXPECT_EQ(name, u"Español");
}

TEST_F(StringTableTest, EncoderOutputLoadsBackAndRefusesLongTexts) {
  const std::vector<std::u16string> texts = {u"Deutsch", u"Medien", u"Zufall"};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeLanguageFile(texts, bytes));
  // The magic, the count 3 in four bytes, then the length 7 of "Deutsch" in two bytes and its
  // first letter as one UTF-16 unit.
  const std::vector<uint8_t> expectedStart = {'Q', 'L', 'N', 'G', 3, 0, 0, 0, 7, 0, 'D', 0};
  // Needed before std::equal, which takes its length from expectedStart and would run past the end
  // of a shorter output.
  ASSERT_GE(bytes.size(), expectedStart.size());
  EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), bytes.begin()));

  const fs::path path = dir_ / "round.qlg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  std::vector<std::u16string> read;
  // The limit of 1000 is far above the three entries present, so the result must hold exactly
  // those, without padding.
  ASSERT_TRUE(ReadLanguageEntries(FromUtf8(path.string()), 1000, read));
  EXPECT_EQ(read, texts);

  const std::vector<std::u16string> tooLong = {std::u16string(kMaxLanguageEntryUnits + 1, u'x')};
  // Filled beforehand to show that a refused encode leaves the output buffer untouched.
  std::vector<uint8_t> untouched = {1, 2};
  EXPECT_FALSE(EncodeLanguageFile(tooLong, untouched));
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
}  // namespace qv
