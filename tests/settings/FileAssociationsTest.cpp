/*
 * Runs the registration of file extensions against a registry store in a scratch folder and reads
 * the resulting keys back. A test first writes the keys another program or an older layout would
 * have left, then calls the association object, then compares default values, backups and class
 * keys. The extension key names a class key, and the class key holds the icon, the open command
 * and a copied ShellEx subtree. The store has to be open before any helper touches a key, which
 * the fixture sees to before each test.
 */
#include "settings/FileAssociations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/RiffBuilder.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace qv {
namespace {


constexpr RegistryRoot kCr = RegistryRoot::ClassesRoot;
constexpr char16_t kProgram[] = u"/opt/quorvane/quorvane";

class FileAssociationsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store_.Open(scratch_.Path("registry.db").string())); }
  void TearDown() override { store_.Close(); }

  // An empty name addresses the key's default value. Missing parent keys are created on the way,
  // so WinampFile\ShellEx can be written without writing WinampFile first.
  void SetString(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    RegistryKey open;
    ASSERT_TRUE(store_.CreateKey(kCr, key, open));
    ASSERT_TRUE(open.WriteString(name, text));
  }

  // A missing key and a missing value both give nullopt, so a test that must tell them apart also
  // asks KeyExists. A value that is present but empty gives an empty string, not nullopt.
  std::optional<std::u16string> String(std::u16string_view key, std::u16string_view name = u"") {
    RegistryKey open;
    std::u16string text;
    if (!store_.OpenKey(kCr, key, open) || !open.ReadString(name, 4096, text)) {
      return std::nullopt;
    }
    return text;
  }

  bool KeyExists(std::u16string_view key) {
    RegistryKey open;
    return store_.OpenKey(kCr, key, open);
  }

  TempFolder scratch_;  // outlives the store opened in it
  RegistryStore store_;
  // Must stay declared after store_, which its constructor receives. The store is still closed at
  // that moment, because SetUp opens it later.
  FileAssociations associations_{store_, kProgram};
};

TEST_F(FileAssociationsTest, RowsAreTheBuiltInTypesThenThePluginExtensionsInOrder) {
  // Of these six entries only flac and ape survive, which makes six rows with the four built-in
  // ones. MP3 is dropped although its case differs from the built-in mp3, and a backslash would
  // split the extension into two key levels.
  const std::vector<AssociationRow> rows = AssociationRows({
      {u"flac", u"FLAC audio files (*.flac)"},
      {u"toolong", u"Too long (*.toolong)"},  // does not fit the player's table of extensions
      {u"MP3", u"Another MP3 row"},           // the built-in row has it already
      {u"a\\b", u"A key path"},
      {u"", u"Nothing"},
      {u"ape", u"Monkey's Audio (*.ape)"},
  });
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Skin files (*.sk2)", u"sk2"},         {u"MPEG Layer-3 files (*.mp3)", u"mp3"},
      {u"Ogg Vorbis files (*.ogg)", u"ogg"},   {u"Wave Audio files (*.wav)", u"wav"},
      {u"FLAC audio files (*.flac)", u"flac"}, {u"Monkey's Audio (*.ape)", u"ape"},
  };
  // Has to be fatal, since the loop below indexes expected by the size of rows.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].text, expected[i].first);
    EXPECT_EQ(rows[i].extension, expected[i].second);
    EXPECT_EQ(rows[i].icon, i == 0 ? kSkinFileIcon : kSongFileIcon);
  }
  EXPECT_EQ(AssociationClassName(u"mp3"), u"QuorvaneMP3File");
  EXPECT_EQ(AssociationClassName(u"Flac"), u"QuorvaneFLACFile");
}

TEST_F(FileAssociationsTest, AssociateWritesTheLayoutAndDissociateGivesTheTypeBack) {
  const std::u16string tooLong(60, u'x');  // 122 bytes with the terminator: not backed up
  // In before, nullopt means that the extension key is not written at all, while an empty string
  // is a handler of its own: it is backed up and comes back as an empty string.
  const struct {
    const char* what;
    std::u16string extension;
    int icon;
    std::optional<std::u16string> before;  // the extension key's default value
    std::optional<std::u16string> backup;  // "Quorvane backup" after Associate
    std::optional<std::u16string> after;   // the default value after Dissociate
  } cases[] = {
      {"another program's handler", u"mp3", kSongFileIcon, u"WinampFile", u"WinampFile",
       u"WinampFile"},
      {"no handler before", u"ogg", kSongFileIcon, std::nullopt, std::nullopt, std::nullopt},
      {"an empty handler", u"wav", kSongFileIcon, u"", u"", u""},
      {"a handler too long to back up", u"ape", kSongFileIcon, tooLong, std::nullopt, std::nullopt},
      {"a skin", u"sk2", kSkinFileIcon, u"SkinEditor", u"SkinEditor", u"SkinEditor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string key = u"." + c.extension;
    const std::u16string className = AssociationClassName(c.extension);
    if (c.before) {
      SetString(key, u"", *c.before);
    }
    EXPECT_FALSE(associations_.IsAssociated(c.extension));

    associations_.Associate(c.extension, c.icon);
    EXPECT_TRUE(associations_.IsAssociated(c.extension));
    EXPECT_EQ(String(key), className);
    // The backup sits beside the default value on the extension key, so it is still there when
    // Dissociate removes the class key.
    EXPECT_EQ(String(key, u"Quorvane backup"), c.backup);
    // The class name is "Quorvane" + the upper-case extension + "File".
    EXPECT_EQ(String(className), className.substr(8, c.extension.size()) + u" file");
    EXPECT_EQ(String(className + u"\\DefaultIcon"),
              std::u16string(kProgram) + u"," + FromUtf8(std::to_string(c.icon)));
    // The quotes keep a program or song path with spaces in one argument; the shell puts the
    // song's path in place of %1.
    EXPECT_EQ(String(className + u"\\Shell\\Open\\Command"),
              u"\"" + std::u16string(kProgram) + u"\" \"%1\"");

    associations_.Dissociate(c.extension);
    EXPECT_FALSE(associations_.IsAssociated(c.extension));
    EXPECT_EQ(String(key), c.after);
    // Tests for absence, so a backup left behind as an empty string would fail here too.
    EXPECT_FALSE(String(key, u"Quorvane backup"));
    EXPECT_FALSE(KeyExists(className));
  }
}

TEST_F(FileAssociationsTest, PreviousHandlersShellExSubtreeIsCopied) {
  SetString(u".mp3", u"", u"WinampFile");
  SetString(u"WinampFile\\ShellEx", u"a", u"first");
  // Values named a, this one and c come in the same order by name and by creation, so c shows
  // whether copying went on past the long name.
  SetString(u"WinampFile\\ShellEx", std::u16string(200, u'b'), u"a name too long stops the copy");
  SetString(u"WinampFile\\ShellEx", u"c", u"after the long one");
  SetString(u"WinampFile\\ShellEx\\ContextMenuHandlers\\Enqueue", u"", u"{1234}");
  RegistryKey binary;
  ASSERT_TRUE(store_.CreateKey(kCr, u"WinampFile\\ShellEx\\Data", binary));
  ASSERT_TRUE(binary.WriteBinary(u"big", std::vector<uint8_t>(301, 7)));
  ASSERT_TRUE(binary.WriteNumber(u"small", 5));

  associations_.Associate(u"mp3", kSongFileIcon);
  const std::u16string copy = u"QuorvaneMP3File\\ShellEx";
  EXPECT_EQ(String(copy, u"a"), u"first");
  EXPECT_FALSE(String(copy, std::u16string(200, u'b')));
  EXPECT_FALSE(String(copy, u"c"));
  // The long name ends the copying of values in its own key only; subkeys are still followed, here
  // two levels down.
  EXPECT_EQ(String(copy + u"\\ContextMenuHandlers\\Enqueue"), u"{1234}");
  RegistryKey data;
  uint32_t small = 0;
  // The Data key itself is created in the copy even though none of its values arrive.
  ASSERT_TRUE(store_.OpenKey(kCr, copy + u"\\Data", data));
  RegistryKind kind{};
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(data.ReadValue(u"big", kind, bytes));  // 301 bytes: the copy stops there
  EXPECT_FALSE(data.ReadNumber(u"small", small));
}

TEST_F(FileAssociationsTest, AssociationIsRecognisedWithoutRegardToCase) {
  const struct {
    std::optional<std::u16string> handler;
    bool associated;
  } cases[] = {{u"QuorvaneMP3File", true},
               {u"quorvanemp3file", true},
               {u"QuorvaneMP3Files", false},
               {u"WinampFile", false},
               {u"", false},
               {std::nullopt, false}};
  for (const auto& c : cases) {
    // Clears what the previous case wrote, so that the nullopt case really runs without a key.
    store_.DeleteKey(kCr, u".mp3");
    if (c.handler) {
      SetString(u".mp3", u"", *c.handler);
    }
    EXPECT_EQ(associations_.IsAssociated(u"mp3"), c.associated) << ToUtf8(c.handler.value_or(u"-"));
  }
}

TEST_F(FileAssociationsTest, FirstStartCleansTheOlderLayout) {
  SetString(u".mp3", u"", u"QuorvaneFile");
  SetString(u".mp3", u"Quorvane backup", u"WinampFile");
  // Differs in case and has no backup: the default value must go, while the key itself stays.
  SetString(u".ogg", u"", u"quorvanefile");
  SetString(u".sk2", u"", u"QuorvaneSkinFile");
  SetString(u".sk2", u"Quorvane backup", u"SkinEditor");
  SetString(u".wav", u"", u"QuorvaneFile");  // only .mp3 and .ogg had the older class
  // A nested key shows that the old class is deleted with everything below it.
  SetString(u"QuorvaneFile\\Shell\\Open\\Command", u"", u"old");
  SetString(u"QuorvaneSkinFile", u"", u"old");

  associations_.CleanLegacyAssociations();
  EXPECT_EQ(String(u".mp3"), u"WinampFile");
  EXPECT_FALSE(String(u".mp3", u"Quorvane backup"));
  EXPECT_FALSE(String(u".ogg"));
  EXPECT_TRUE(KeyExists(u".ogg"));
  EXPECT_EQ(String(u".sk2"), u"SkinEditor");
  EXPECT_EQ(String(u".wav"), u"QuorvaneFile");
  EXPECT_FALSE(KeyExists(u"QuorvaneFile"));
  EXPECT_FALSE(KeyExists(u"QuorvaneSkinFile"));
}

}  // namespace
}  // namespace qv
