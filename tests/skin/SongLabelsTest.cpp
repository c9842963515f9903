/*
 * Checks how a song path and, when the setting is on, a tag reader become artist, title and album
 * labels. The tests call MakeSongLabels with a path, the setting and a reader, then compare the
 * returned fields. FakeTags supplies the reader and counts its calls, which shows whether the tags
 * were consulted at all. The text for an unknown artist comes from the shared string table, so the
 * fixture reloads the built-in texts before each test.
 */
#include "skin/SongLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/Text.h"
#include "resources/BuiltInStrings.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr std::u16string_view kUnknown = u"(unknown artist)";

// Copies at most QV_TRACK_TEXT_UNITS units and writes no terminator of its own, so a text of that
// length fills the field to its last unit.
void SetField(char16_t (&field)[QV_TRACK_TEXT_UNITS], std::u16string_view text) {
  const std::size_t units = std::min<std::size_t>(text.size(), QV_TRACK_TEXT_UNITS);
  std::copy_n(text.begin(), units, field);
}

// Stands in for the engine's tag reader and counts how often it is asked.
struct FakeTags {
  bool found = true;
  std::u16string title, artist, album;
  int calls = 0;

  // The reader captures this, so the FakeTags has to outlive it. The fields are filled even when
  // found is false, so a caller that ignored the result would show the tag texts.
  TrackInfoReader Reader() {
    return [this](const std::u16string&, TrackInfo& info) {
      ++calls;
      SetField(info.title, title);
      SetField(info.artist, artist);
      SetField(info.album, album);
      return found;
    };
  }
};

class SongLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override { UiStrings().LoadBuiltIn(); }
};

TEST_F(SongLabelsTest, FileNameTable) {
  // The name splits at its last hyphen, and one space on either side goes with it: "A  -  B" keeps
  // "A " and " B". A hyphen at the start gives an empty artist, not the unknown text.
  const struct {
    std::u16string_view path, artist, title;
  } cases[] = {
      {u"/Music/Some Band - Song.mp3", u"Some Band", u"Song"},
      {u"/Music/Some Band-Song.mp3", u"Some Band", u"Song"},
      {u"/Music/A  -  B.mp3", u"A ", u" B"},
      {u"/Music/Best-Of/Track 01.mp3", kUnknown, u"Track 01"},
      {u"/Music/Live - Part - 2.mp3", u"Live - Part", u"2"},
      {u"/Music/Plain.mp3", kUnknown, u"Plain"},
      {u"/Music/Band - Song.live.ogg", u"Band", u"Song.live"},
      {u"/Music/- Song.mp3", u"", u"Song"},
      {u"/Music/Band -.mp3", u"Band", u""},
      {u"/Music/Song.x-y", kUnknown, u"Song"},  // a hyphen in the extension does not split
      {u"Band - Song.mp3", u"Band", u"Song"},   // no folder at all
      // Without an extension the whole name counts; a dot in a folder is no extension.
      {u"/Music/Band - Song", u"Band", u"Song"},
      {u"/Music/v1.0/Track", kUnknown, u"Track"},
      {u"/Music/", kUnknown, u""},
  };
  for (const auto& c : cases) {
    const SongLabels labels = MakeSongLabels(std::u16string(c.path), false, nullptr);
    EXPECT_EQ(labels.artist, c.artist) << ToUtf8(c.path);
    EXPECT_EQ(labels.title, c.title) << ToUtf8(c.path);
    EXPECT_EQ(labels.album, u"") << ToUtf8(c.path);
  }
}

TEST_F(SongLabelsTest, CompleteTagsWinOverTheFileName) {
  FakeTags tags{true, u"Tag Title", u"Tag Artist", u"Tag Album"};
  const SongLabels labels = MakeSongLabels(u"/Music/Some Band - Song.mp3", true, tags.Reader());
  EXPECT_EQ(tags.calls, 1);
  EXPECT_EQ(labels.artist, u"Tag Artist");
  EXPECT_EQ(labels.title, u"Tag Title");
  EXPECT_EQ(labels.album, u"Tag Album");
}

TEST_F(SongLabelsTest, IncompleteOrMissingTagsFallBackToTheFileName) {
  const FakeTags cases[] = {
      {true, u"Tag Title", u"Tag Artist", u""},
      {true, u"Tag Title", u"", u"Tag Album"},
      {true, u"", u"Tag Artist", u"Tag Album"},
      {false, u"Tag Title", u"Tag Artist", u"Tag Album"},  // the reader failed
  };
  // Taken by value because the array is const and the reader increments calls; each copy starts at
  // zero.
  for (FakeTags tags : cases) {
    const SongLabels labels = MakeSongLabels(u"/Music/Some Band - Song.mp3", true, tags.Reader());
    EXPECT_EQ(tags.calls, 1);
    EXPECT_EQ(labels.artist, u"Some Band");
    EXPECT_EQ(labels.title, u"Song");
    EXPECT_EQ(labels.album, u"");
  }
}

TEST_F(SongLabelsTest, TagsAreNotReadWhenTheSettingIsOff) {
  FakeTags tags{true, u"Tag Title", u"Tag Artist", u"Tag Album"};
  const SongLabels labels = MakeSongLabels(u"/Music/Some Band - Song.mp3", false, tags.Reader());
  EXPECT_EQ(tags.calls, 0);
  EXPECT_EQ(labels.title, u"Song");
}

TEST_F(SongLabelsTest, TagsAreCutAt254EvenWithoutATerminator) {
  const std::u16string full(QV_TRACK_TEXT_UNITS, u'a');  // fills the field, no terminator
  FakeTags tags{true, full, u"Artist", u"Album"};
  const SongLabels labels = MakeSongLabels(u"/x.mp3", true, tags.Reader());
  EXPECT_EQ(labels.title, std::u16string(kMaxSongLabelUnits, u'a'));
  EXPECT_EQ(labels.artist, u"Artist");
  EXPECT_EQ(labels.album, u"Album");
}

TEST_F(SongLabelsTest, FileNameLabelsAreCutAt254) {
  // 260 characters: the whole path is scanned and the 255-character name loses one.
  const std::u16string name(255, u'n');
  // The letters are alike, so substr(1) stands for 254 of them and does not tell which end was
  // cut.
  EXPECT_EQ(MakeSongLabels(u"/" + name + u".mp3", false, nullptr).title, name.substr(1));
  const std::u16string artist(150, u'a');
  const std::u16string title(100, u't');
  // The path is 1 + 150 + 3 + 100 + 4 = 258 units, within the scanned part, so both halves come
  // back whole.
  const SongLabels split = MakeSongLabels(u"/" + artist + u" - " + title + u".mp3", false, nullptr);
  EXPECT_EQ(split.artist, artist);
  EXPECT_EQ(split.title, title);
}

TEST_F(SongLabelsTest, OnlyTheFirst260CharactersOfThePathAreScanned) {
  // The extension lies beyond the scanned part, so the name reads as having none.
  const std::u16string path = u"/" + std::u16string(300, u'n') + u"-x.mp3";
  // The scan covers the slash and 259 letters. The hyphen lies beyond it too, hence the unknown
  // artist, and the 259 letters are then cut to 254.
  const SongLabels labels = MakeSongLabels(path, false, nullptr);
  EXPECT_EQ(labels.title, std::u16string(kMaxSongLabelUnits, u'n'));
  EXPECT_EQ(labels.artist, kUnknown);
}

TEST_F(SongLabelsTest, UnknownArtistFollowsTheLanguage) {
  StringTable& strings = UiStrings();
  // This empties the shared table itself, so the texts must be loaded again before the second
  // comparison.
  strings.Clear();
  EXPECT_EQ(MakeSongLabels(u"/Music/Plain.mp3", false, nullptr).artist, u"");
  strings.LoadBuiltIn();
  EXPECT_EQ(MakeSongLabels(u"/Music/Plain.mp3", false, nullptr).artist, kUnknown);
}

}  // namespace
}  // namespace qv
