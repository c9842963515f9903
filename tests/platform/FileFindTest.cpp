/*
 * Checks wildcard matching as a pure function and then folder listing against real files on disk.
 * Each folder test gets a fresh temporary folder with files of known sizes, which is removed
 * afterwards. One-call searches take a folder and pattern joined by a slash and return a sorted
 * list; the reader is opened on a folder and then called until it returns false. Failures show as
 * an empty list in the first case and as an errno value in the second.
 */
#include "platform/FileFind.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The pattern has to cover the whole name: "*" takes a run of characters that may be empty, "?"
// takes exactly one. So "a?c" fails on "ac", and "a*b*c" fails on "acb" because no "c" follows the
// "b".
TEST(MatchesWildcardTest, Table) {
  const struct {
    std::u16string_view pattern, name;
    bool matches;
  } cases[] = {
      {u"*.mp3", u"song.mp3", true},
      {u"*.mp3", u"SONG.MP3", true},
      {u"*.MP3", u"song.mp3", true},
      {u"*.mp3", u".mp3", true},
      {u"*.mp3", u"song.mp3.txt", false},
      {u"*.mp3", u"mp3", false},
      {u"?", u"a", true},
      {u"?", u"", false},
      {u"?", u"ab", false},
      {u"a?c", u"abc", true},
      {u"a?c", u"ac", false},
      {u"a*b*c", u"abc", true},
      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"abbbcbc", true},  // needs backtracking past the first 'c'
      {u"a*b*c", u"aXXbYY", false},
      {u"a*b*c", u"acb", false},
      {u"*", u"", true},
      {u"*", u"anything", true},
      {u"", u"", true},
      {u"", u"a", false},
      {u"\u00C9*", u"\u00E9.mp3", false},  // only A to Z fold
      {u"\u00E9*", u"\u00E9.mp3", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches)
        << ToUtf8(c.pattern) << " against " << ToUtf8(c.name);
  }
}

// A scratch folder with a few songs of known sizes, a subfolder and a hidden file.
class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place with a unique suffix, so it needs a writable buffer, and
    // the same string then holds the folder's name.
    std::string pattern = (fs::temp_directory_path() / "qv-findfiles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    Write("b.mp3", 3);
    Write("A.mp3", 5);
    Write("C.MP3", 0);
    Write("notes.txt", 11);
    Write(".hidden", 1);
    Write("\xC3\xA9t\xC3\xA9.mp3", 2);  // été.mp3
    fs::create_directory(folder_ / "album");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void Write(const std::string& name, size_t bytes) {
    // The temporary stream is closed at the end of the statement, so the file has its full size
    // before a search looks at it.
    std::ofstream(folder_ / name, std::ios::binary) << std::string(bytes, 'x');
  }
  std::u16string Pattern(std::u16string_view namePattern) const {
    return FromUtf8(folder_.string()) + u"/" + std::u16string(namePattern);
  }
  static std::vector<std::u16string> Names(const std::vector<FoundFile>& found) {
    std::vector<std::u16string> names;
    for (const auto& entry : found) {
      names.push_back(entry.name);
    }
    return names;
  }

  fs::path folder_;
};

TEST_F(FindFilesTest, ListsEverythingSortedWithoutCaseAndWithoutDotEntries) {
  // The accented name comes last because its first character, U+00E9, lies above the ASCII letters
  // and is not folded to "e".
  const auto found = FindFiles(Pattern(u"*"));
  // A case-sensitive sort would put "C.MP3" before "album" and "b.mp3".
  const std::vector<std::u16string> expected = {
      u".hidden", u"A.mp3", u"album", u"b.mp3", u"C.MP3", u"notes.txt", u"\u00E9t\u00E9.mp3"};
  EXPECT_EQ(Names(found), expected);
}

TEST_F(FindFilesTest, DotPatternFindsOnlyTheHiddenFile) {
  EXPECT_EQ(Names(FindFiles(Pattern(u".*"))), std::vector<std::u16string>{u".hidden"});
}

TEST_F(FindFilesTest, FiltersByPatternAndReportsSizesAndFolders) {
  // "C.MP3" is among the four because matching ignores ASCII case; the text file, the hidden file
  // and the folder drop out.
  const auto songs = FindFiles(Pattern(u"*.mp3"));
  ASSERT_EQ(songs.size(), 4u);
  const struct {
    std::u16string_view name;
    uint64_t size;
  } expected[] = {{u"A.mp3", 5}, {u"b.mp3", 3}, {u"C.MP3", 0}, {u"\u00E9t\u00E9.mp3", 2}};
  for (size_t i = 0; i < songs.size(); ++i) {
    EXPECT_EQ(songs[i].name, expected[i].name);
    EXPECT_EQ(songs[i].size, expected[i].size) << ToUtf8(songs[i].name);
    EXPECT_FALSE(songs[i].isDirectory);
  }

  const auto albums = FindFiles(Pattern(u"ALB?M"));
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].name, u"album");
  EXPECT_TRUE(albums[0].isDirectory);
  EXPECT_EQ(albums[0].size, 0u);
}

TEST_F(FindFilesTest, MissingFolderOrNoMatchGivesEmptyList) {
  EXPECT_TRUE(FindFiles(Pattern(u"no-such-folder/*")).empty());
  EXPECT_TRUE(FindFiles(u"/no/such/qv/folder/*.mp3").empty());
  EXPECT_TRUE(FindFiles(Pattern(u"*.ogg")).empty());
}

TEST_F(FindFilesTest, FolderReaderReadsEveryEntryInPartsWithLinksCountedAsWhatTheyLeadTo) {
  // The byte E9 alone is not valid UTF-8. It is expected back as the lone surrogate DCE9, that is
  // DC00 + E9, so the name stays distinct instead of being dropped.
  Write("caf\xE9.mp3", 1);  // not UTF-8
  fs::create_directory_symlink(folder_ / "album", folder_ / "to-album");
  fs::create_symlink(folder_ / "b.mp3", folder_ / "to-song");
  // This link leads nowhere, so there is no target to ask for a type; it must still be listed, as
  // something other than a folder.
  fs::create_symlink(folder_ / "nowhere", folder_ / "broken");

  FolderReader reader;
  ASSERT_TRUE(reader.Open(FromUtf8(folder_.string())));
  std::vector<FoundFile> found;
  int parts = 0;
  // Read adds to the vector without clearing it, so the parts pile up into the full listing.
  while (reader.Read(found, 2)) {
    ++parts;
  }
  // Eleven entries with a part size of 2 make five full parts and one entry over; the bound does
  // not depend on how the odd one arrives.
  EXPECT_GE(parts, 5);
  EXPECT_EQ(reader.Error(), 0);
  // Keyed by name because the reader, unlike FindFiles, is not expected to deliver in any order.
  std::map<std::u16string, bool> folders;
  for (const auto& entry : found) {
    folders[entry.name] = entry.isDirectory;
  }
  const std::map<std::u16string, bool> expected = {
      {u"b.mp3", false},     {u"A.mp3", false},         {u"C.MP3", false},
      {u"notes.txt", false}, {u".hidden", false},       {u"\u00E9t\u00E9.mp3", false},
      {u"album", true},      {u"caf\xDCE9.mp3", false}, {u"to-album", true},
      {u"to-song", false},   {u"broken", false}};
  EXPECT_EQ(folders, expected);
  EXPECT_FALSE(reader.Read(found, 2));  // stays at its end
}

TEST_F(FindFilesTest, AFolderThatCannotBeReadSaysWhy) {
  const struct {
    fs::path path;
    int error;
  } cases[] = {{folder_ / "missing", ENOENT}, {folder_ / "b.mp3", ENOTDIR}};
  for (const auto& c : cases) {
    FolderReader reader;
    EXPECT_FALSE(reader.Open(FromUtf8(c.path.string())));
    EXPECT_EQ(reader.Error(), c.error);
    std::vector<FoundFile> found;
    // Reading after a failed open is allowed: it returns false and adds nothing.
    EXPECT_FALSE(reader.Read(found, 10));
    EXPECT_TRUE(found.empty());
  }
  EXPECT_EQ(ErrorText(ENOENT), u"No such file or directory");
}

}  // namespace
}  // namespace qv
