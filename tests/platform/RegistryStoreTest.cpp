/*
 * Checks a registry of keys and typed values kept in an SQLite file, from path spelling and stored
 * bytes to transactions and damaged files. A store opens the database and hands out key handles,
 * which do the reading, writing and enumerating and depend on the store staying open. Each fixture
 * test works on a new database in its own temporary folder. Tests about visibility open a second
 * store on the same path to see what has been committed, and some use SQLite directly or overwrite
 * bytes to make files the class would not write itself.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr RegistryRoot kLm = RegistryRoot::LocalMachine;
constexpr RegistryRoot kCr = RegistryRoot::ClassesRoot;
// Counted in bytes, not characters: at two bytes each, 260 bytes hold 129 characters and the
// terminator.
constexpr size_t kPathBufferBytes = 260;

// Reads in binary mode so that comparisons are exact. A file that cannot be opened gives an empty
// string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks for index 0, 1, 2 and so on until the key reports no further subkey, so the result keeps
// the enumeration's order.
std::vector<std::u16string> SubkeyNames(const RegistryKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (uint32_t i = 0; key.EnumSubkey(i, name); ++i) {
    names.push_back(name);
  }
  return names;
}

// A scratch folder holding one registry database, opened as `store_`.
class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-registry-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "registry.db").string();
    ASSERT_TRUE(store_.Open(path_));
  }
  void TearDown() override {
    // Closed first, so that the database is not in use while its folder is removed.
    store_.Close();
    fs::remove_all(folder_);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the test goes on with a key that is not open.
  RegistryKey Create(std::u16string_view path, RegistryRoot root = kLm) {
    RegistryKey key;
    EXPECT_TRUE(store_.CreateKey(root, path, key)) << ToUtf8(path);
    return key;
  }

  // Opens without creating, so asking does not change what is being asked about.
  bool Exists(std::u16string_view path, RegistryRoot root = kLm) {
    RegistryKey key;
    return store_.OpenKey(root, path, key);
  }

  fs::path folder_;
  std::string path_;
  RegistryStore store_;
};

TEST_F(RegistryStoreTest, OpeningAMissingKeyFailsAndCreatesNothing) {
  RegistryKey key;
  EXPECT_FALSE(store_.OpenKey(kLm, u"Software\\Microsoft\\CHome\\CPQuorvane", key));
  EXPECT_FALSE(key.IsOpen());
  // Not even the first part of the missing path may appear.
  EXPECT_FALSE(Exists(u"Software"));
  RegistryKey root;
  // The empty path names the root itself, which can be opened in a new database.
  ASSERT_TRUE(store_.OpenKey(kLm, u"", root));
  EXPECT_TRUE(SubkeyNames(root).empty());
}

TEST_F(RegistryStoreTest, CreateKeyMakesTheMissingParents) {
  RegistryKey page = Create(u"Software\\Microsoft\\CHome\\CPQuorvane\\Page0");
  EXPECT_TRUE(page.IsOpen());
  EXPECT_TRUE(Exists(u"Software"));
  EXPECT_TRUE(Exists(u"Software\\Microsoft\\CHome"));
  RegistryKey plugin;
  ASSERT_TRUE(store_.OpenKey(kLm, u"Software\\Microsoft\\CHome\\CPQuorvane", plugin));
  EXPECT_EQ(SubkeyNames(plugin), std::vector<std::u16string>{u"Page0"});
}

TEST_F(RegistryStoreTest, BackslashesAndCaseDoNotMakeAnotherKey) {
  // The leading and trailing backslashes are dropped, so this creates the same key as the plain
  // path.
  ASSERT_TRUE(Create(u"\\Software\\Quorvane\\").WriteString(u"SkinsPath", u"/skins/"));
  for (const std::u16string_view spelling :
       {u"Software\\Quorvane", u"\\\\SOFTWARE\\\\quorvane", u"software\\QUORVANE\\"}) {
    RegistryKey key;
    ASSERT_TRUE(store_.OpenKey(kLm, spelling, key)) << ToUtf8(spelling);
    std::u16string text;
    EXPECT_TRUE(key.ReadString(u"skinspath", kPathBufferBytes, text));
    EXPECT_EQ(text, u"/skins/");
  }
  // Creating through another spelling opens the same key and keeps the first spelling.
  Create(u"SOFTWARE\\QUORVANE");
  RegistryKey root;
  ASSERT_TRUE(store_.OpenKey(kLm, u"\\", root));
  // One name with its first spelling shows that the other spellings did not add a second key
  // beside it.
  EXPECT_EQ(SubkeyNames(root), std::vector<std::u16string>{u"Software"});
}

TEST_F(RegistryStoreTest, NormalizeKeyPathDropsEmptySegments) {
  EXPECT_EQ(NormalizeKeyPath(u"\\Software\\Quorvane\\"), u"Software\\Quorvane");
  EXPECT_EQ(NormalizeKeyPath(u"A\\\\\\B"), u"A\\B");
  // A path of backslashes alone becomes empty and so names the root.
  EXPECT_EQ(NormalizeKeyPath(u"\\\\"), u"");
}

TEST_F(RegistryStoreTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryKey key = Create(u"System\\State\\Quorvane");
  ASSERT_TRUE(key.WriteNumber(u"MusicCode", 1));
  // Replaces the number under the existing name; the spelling from the first write stays.
  ASSERT_TRUE(key.WriteNumber(u"MUSICCODE", 2));
  uint32_t number = 0;
  EXPECT_TRUE(key.ReadNumber(u"musiccode", number));
  EXPECT_EQ(number, 2u);
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  ASSERT_TRUE(key.EnumValue(0, name, kind, data));
  EXPECT_EQ(name, u"MusicCode");
  EXPECT_FALSE(key.EnumValue(1, name, kind, data));
  // Only A to Z fold: an accented capital is another name.
  ASSERT_TRUE(key.WriteNumber(u"\u00C9t\u00E9", 7));
  // Differs from the stored name only in the case of its first letter, U+00C9 against U+00E9, and
  // that pair is not folded.
  EXPECT_FALSE(key.ReadNumber(u"\u00E9t\u00E9", number));
}

TEST_F(RegistryStoreTest, StringReadsNeedRoomForTheTerminator) {
  RegistryKey key = Create(u"\\Software\\Quorvane\\");
  // Length counts characters and capacity counts bytes, and a value fits when (length + 1) * 2 is
  // at most the capacity. The empty string therefore still needs 2 bytes.
  const struct {
    size_t length;
    size_t capacity;
    bool fits;
  } cases[] = {
      {129, kPathBufferBytes, true},   // 260 bytes with the terminator
      {130, kPathBufferBytes, false},  // 262 bytes
      {0, 2, true},
      {0, 1, false},
  };
  for (const auto& c : cases) {
    const std::u16string value(c.length, u'x');
    ASSERT_TRUE(key.WriteString(u"FilesPath", value));
    // Starts with known text, so a refused read can be seen to leave the caller's default in
    // place.
    std::u16string buffer = u"default";
    EXPECT_EQ(key.ReadString(u"FilesPath", c.capacity, buffer), c.fits) << c.length;
    EXPECT_EQ(buffer, c.fits ? value : u"default") << c.length;
  }
}

TEST_F(RegistryStoreTest, ValuesAreStoredAsTheHandheldLaidThemOut) {
  RegistryKey key = Create(u"System\\State\\Quorvane");
  ASSERT_TRUE(key.WriteString(u"SongTitle", u"Ab\u00E9"));
  ASSERT_TRUE(key.WriteNumber(u"TimeTotal", 0x12345678));
  RegistryKind kind{};
  std::vector<uint8_t> data;
  ASSERT_TRUE(key.ReadValue(u"SongTitle", kind, data));
  EXPECT_EQ(kind, RegistryKind::String);
  // Two bytes per character, low byte first, closed by a two-byte zero: three characters take 8
  // bytes.
  EXPECT_EQ(data, (std::vector<uint8_t>{'A', 0, 'b', 0, 0xE9, 0, 0, 0}));
  ASSERT_TRUE(key.ReadValue(u"TimeTotal", kind, data));
  EXPECT_EQ(kind, RegistryKind::Number);
  // Four bytes, lowest first, so 0x12345678 begins with 0x78.
  EXPECT_EQ(data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  uint32_t number = 0;
  // The largest value checks that the number is not turned negative or cut on its way through the
  // database.
  ASSERT_TRUE(key.WriteNumber(u"TimeTotal", 0xFFFFFFFF));
  EXPECT_TRUE(key.ReadNumber(u"TimeTotal", number));
  EXPECT_EQ(number, 0xFFFFFFFFu);
}

TEST_F(RegistryStoreTest, ReadsOfAnotherKindOrAMissingValueFailAndKeepTheOutput) {
  RegistryKey key = Create(u"Software\\Microsoft\\CHome\\CPQuorvane");
  ASSERT_TRUE(key.WriteString(u"Updated", u"1"));
  ASSERT_TRUE(key.WriteNumber(u"Count", 5));
  const uint8_t bytes[] = {1, 2, 3, 4};
  ASSERT_TRUE(key.WriteBinary(u"Blob", bytes));
  uint32_t number = 99;
  std::u16string text = u"keep";
  // The text "1" is not converted; the stored kind has to match the kind asked for.
  EXPECT_FALSE(key.ReadNumber(u"Updated", number));
  EXPECT_FALSE(key.ReadNumber(u"Blob", number));  // four bytes, but not a number
  EXPECT_FALSE(key.ReadNumber(u"Missing", number));
  EXPECT_FALSE(key.ReadString(u"Count", kPathBufferBytes, text));
  EXPECT_FALSE(key.ReadString(u"Missing", kPathBufferBytes, text));
  EXPECT_EQ(number, 99u);
  EXPECT_EQ(text, u"keep");
}

TEST_F(RegistryStoreTest, WritesOfAMalformedSizeAreRefused) {
  RegistryKey key = Create(u"Quorvane.mp3");
  // Three bytes are wrong for a number, which takes four, and for a string, whose characters take
  // two each. Binary data may have any size, including none.
  const uint8_t three[] = {1, 2, 3};
  EXPECT_FALSE(key.WriteValue(u"n", RegistryKind::Number, three));
  EXPECT_FALSE(key.WriteValue(u"s", RegistryKind::String, three));
  EXPECT_TRUE(key.WriteValue(u"b", RegistryKind::Binary, three));
  EXPECT_TRUE(key.WriteValue(u"e", RegistryKind::Binary, {}));
  RegistryKind kind{};
  // Filled beforehand, so that an empty result proves the read cleared it.
  std::vector<uint8_t> data = {9};
  ASSERT_TRUE(key.ReadValue(u"e", kind, data));
  EXPECT_TRUE(data.empty());
  std::u16string name;
  EXPECT_FALSE(key.EnumValue(2, name, kind, data));  // only b and e exist
}

TEST_F(RegistryStoreTest, TheDefaultValueHasTheEmptyName) {
  RegistryKey key = Create(u".mp3", kCr);
  ASSERT_TRUE(key.WriteString(u"", u"QuorvaneMP3File"));
  std::u16string text;
  ASSERT_TRUE(key.ReadString(u"", 100, text));
  EXPECT_EQ(text, u"QuorvaneMP3File");
  EXPECT_TRUE(key.DeleteValue(u""));
  EXPECT_FALSE(key.ReadString(u"", 100, text));
  // The first call removed the value, so there is nothing left to delete and the answer is false.
  EXPECT_FALSE(key.DeleteValue(u""));
}

TEST_F(RegistryStoreTest, DeleteKeyRemovesTheWholeSubtree) {
  ASSERT_TRUE(Create(u"QuorvaneMP3File").WriteString(u"", u"MP3 file"));
  // The handle is kept open over the deletion below to see what it does once its key is gone.
  RegistryKey command = Create(u"QuorvaneMP3File\\Shell\\Open\\Command");
  ASSERT_TRUE(command.WriteString(u"", u"\"x\" \"%1\""));
  ASSERT_TRUE(Create(u"QuorvaneMP3File\\DefaultIcon").WriteString(u"", u"x,102"));
  // Its name starts with the deleted key's name but it is a sibling, so deleting by a bare text
  // prefix would wrongly take it along.
  ASSERT_TRUE(Create(u"QuorvaneMP3FileKeep").WriteNumber(u"n", 1));

  // Another spelling in case must find the key for deletion as it does for opening.
  EXPECT_TRUE(store_.DeleteKey(kLm, u"quorvanemp3file"));
  EXPECT_FALSE(Exists(u"QuorvaneMP3File"));
  EXPECT_FALSE(Exists(u"QuorvaneMP3File\\Shell\\Open\\Command"));
  EXPECT_TRUE(Exists(u"QuorvaneMP3FileKeep"));
  // The values went with the keys: a handle still open reads nothing, re-created keys are
  // empty.
  RegistryKind kind{};
  std::vector<uint8_t> data;
  std::u16string name;
  EXPECT_FALSE(command.ReadValue(u"", kind, data));
  // Creating the key again must not bring back the values stored under the earlier one.
  EXPECT_FALSE(Create(u"QuorvaneMP3File\\Shell\\Open\\Command").EnumValue(0, name, kind, data));
  EXPECT_FALSE(Create(u"QuorvaneMP3File").EnumValue(0, name, kind, data));

  EXPECT_FALSE(store_.DeleteKey(kLm, u"Missing"));
  EXPECT_FALSE(store_.DeleteKey(kLm, u"\\"));  // a root stays
  EXPECT_TRUE(Exists(u"QuorvaneMP3FileKeep"));
}

TEST_F(RegistryStoreTest, EnumerationRunsByNameUntilNoneIsLeft) {
  RegistryKey key = Create(u"ShellEx");
  // Written out of order and in mixed case. Sorting without case gives A, b, C; sorting by
  // character code would give A, C, b.
  ASSERT_TRUE(key.WriteString(u"b", u"two"));
  ASSERT_TRUE(key.WriteNumber(u"C", 3));
  ASSERT_TRUE(key.WriteString(u"A", u"one"));
  RegistryKey sub;
  for (const auto* name : {u"zeta", u"Alpha", u"beta"}) {
    // The same handle is passed each time, so it is pointed at a new key on each round.
    ASSERT_TRUE(key.CreateSubkey(name, sub));
  }

  std::vector<std::u16string> names;
  std::vector<RegistryKind> kinds;
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  for (uint32_t i = 0; key.EnumValue(i, name, kind, data); ++i) {
    names.push_back(name);
    // Kept beside the names to check that each kind stays with its own value through the sorting.
    kinds.push_back(kind);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"C"}));
  EXPECT_EQ(kinds, (std::vector<RegistryKind>{RegistryKind::String, RegistryKind::String,
                                              RegistryKind::Number}));
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));
}

TEST_F(RegistryStoreTest, SubkeysOpenRelativeToAKey) {
  RegistryKey parent = Create(u"QuorvaneFile");
  RegistryKey child;
  EXPECT_FALSE(parent.OpenSubkey(u"ShellEx", child));
  // A relative path may have several parts: the missing "ShellEx" is created on the way, and the
  // outer backslashes are ignored.
  ASSERT_TRUE(parent.CreateSubkey(u"\\ShellEx\\Handler\\", child));
  ASSERT_TRUE(child.WriteNumber(u"n", 4));
  RegistryKey again;
  ASSERT_TRUE(store_.OpenKey(kLm, u"QuorvaneFile\\shellex\\handler", again));
  uint32_t number = 0;
  EXPECT_TRUE(again.ReadNumber(u"n", number));
  EXPECT_EQ(number, 4u);
}

TEST_F(RegistryStoreTest, TheTwoRootsAreSeparate) {
  ASSERT_TRUE(Create(u".wav", kCr).WriteString(u"", u"QuorvaneWAVFile"));
  // The same path under the other root gets its own default value, which must not overwrite the
  // first.
  ASSERT_TRUE(Create(u".wav", kLm).WriteString(u"", u"Other"));
  EXPECT_FALSE(Exists(u"QuorvaneWAVFile", kLm));
  std::u16string text;
  RegistryKey key;
  ASSERT_TRUE(store_.OpenKey(kCr, u".WAV", key));
  EXPECT_TRUE(key.ReadString(u"", 100, text));
  EXPECT_EQ(text, u"QuorvaneWAVFile");
  // Deleting under one root must leave the key of the same name under the other.
  EXPECT_TRUE(store_.DeleteKey(kLm, u".wav"));
  EXPECT_TRUE(Exists(u".wav", kCr));
}

TEST_F(RegistryStoreTest, OddCharactersAreNamesLikeAnyOther) {
  // Covers quotes and a semicolon, the SQL wildcards "%" and "_", a character that takes two
  // UTF-16 units, and a forward slash, which does not separate keys as a backslash does.
  const std::u16string_view names[] = {u"x'); DROP TABLE registry_keys; --",
                                       u"100% \"quoted\" _name_", u"na\u00EFve \U0001F3B5",
                                       u"a/b.c"};
  for (const auto name : names) {
    RegistryKey key = Create(name);
    ASSERT_TRUE(key.WriteString(name, name)) << ToUtf8(name);
    RegistryKey again;
    ASSERT_TRUE(store_.OpenKey(kLm, name, again)) << ToUtf8(name);
    std::u16string text;
    EXPECT_TRUE(again.ReadString(name, kPathBufferBytes, text));
    EXPECT_EQ(text, name);
  }
  RegistryKey root;
  ASSERT_TRUE(store_.OpenKey(kLm, u"", root));
  // As many top-level keys as names: none was split into parts, and no two were taken for the same
  // key.
  EXPECT_EQ(SubkeyNames(root).size(), std::size(names));
}

TEST_F(RegistryStoreTest, UnusableNamesAreRefusedAndCreateNothing) {
  const std::u16string tooLongKey(kRegistryMaxKeyNameUnits + 1, u'k');
  // The length is given because the literal would otherwise end at its embedded null. The next two
  // hold half of a surrogate pair without its partner, and the last is one unit over the limit.
  const std::u16string_view badKeys[] = {std::u16string_view(u"a\0b", 3), u"lone\xD800", u"\xDC00",
                                         tooLongKey};
  RegistryKey key;
  for (const auto path : badKeys) {
    EXPECT_FALSE(store_.CreateKey(kLm, path, key)) << ToUtf8(path);
    // Here the bad part comes after a good one, so a refusal must also leave the good part
    // uncreated.
    EXPECT_FALSE(store_.CreateKey(kLm, u"Good\\" + std::u16string(path), key)) << ToUtf8(path);
  }
  EXPECT_FALSE(Exists(u"Good"));  // the valid parent was not left behind
  // Exactly at the limit is still accepted, which pins the boundary from both sides.
  EXPECT_TRUE(store_.CreateKey(kLm, std::u16string(kRegistryMaxKeyNameUnits, u'k'), key));

  const std::u16string tooLongValue(kRegistryMaxValueNameUnits + 1, u'v');
  EXPECT_FALSE(key.WriteNumber(u"lone\xDBFF", 1));
  EXPECT_FALSE(key.WriteNumber(std::u16string_view(u"a\0b", 3), 1));
  EXPECT_FALSE(key.WriteNumber(tooLongValue, 1));
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  // None of the refused writes may have left a value behind.
  EXPECT_FALSE(key.EnumValue(0, name, kind, data));
}

TEST_F(RegistryStoreTest, AKeyDeletedWhileOpenTakesNoMoreValues) {
  RegistryKey key = Create(u"System\\State\\Quorvane");
  // Deleting the topmost key removes the open one below it as well.
  ASSERT_TRUE(store_.DeleteKey(kLm, u"System"));
  EXPECT_FALSE(key.WriteNumber(u"Running", 1));
  RegistryKey child;
  EXPECT_FALSE(key.CreateSubkey(u"Child", child));
  // The key created again has the same path, but the write refused above must not turn up in it.
  RegistryKey again = Create(u"System\\State\\Quorvane");
  uint32_t number = 0;
  EXPECT_FALSE(again.ReadNumber(u"Running", number));
}

TEST_F(RegistryStoreTest, AClosedKeyOrStoreFailsQuietly) {
  RegistryKey key = Create(u"Software");
  // The move takes over the open key and leaves the source closed, so writing through the source
  // fails while the new owner works.
  RegistryKey moved = std::move(key);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.WriteNumber(u"n", 1));
  EXPECT_TRUE(moved.WriteNumber(u"n", 1));
  store_.Close();
  uint32_t number = 0;
  // The handle outlives its store's connection; using it then has to fail rather than crash.
  EXPECT_FALSE(moved.ReadNumber(u"n", number));
  EXPECT_FALSE(moved.WriteNumber(u"n", 2));
  EXPECT_FALSE(store_.CreateKey(kLm, u"Other", key));
  EXPECT_FALSE(store_.BeginGroup());
}

TEST_F(RegistryStoreTest, ValuesSurviveReopening) {
  ASSERT_TRUE(Create(u"Software\\Quorvane").WriteString(u"LangsPath", u"/lang/"));
  store_.Close();
  // The same store object can be opened again after closing, and the value must now come from the
  // file.
  ASSERT_TRUE(store_.Open(path_));
  RegistryKey key;
  ASSERT_TRUE(store_.OpenKey(kLm, u"Software\\Quorvane", key));
  std::u16string text;
  EXPECT_TRUE(key.ReadString(u"LangsPath", kPathBufferBytes, text));
  EXPECT_EQ(text, u"/lang/");
}

TEST_F(RegistryStoreTest, OpenCreatesTheMissingFolders) {
  RegistryStore other;
  // Two folder levels are missing here, not just the last one.
  const fs::path nested = folder_ / "config" / "quorvane" / "registry.db";
  ASSERT_TRUE(other.Open(nested.string()));
  EXPECT_TRUE(fs::exists(nested));
}

// Another program sees a single write at once, and a group only after it ends.
TEST_F(RegistryStoreTest, GroupsCommitAsOneTransaction) {
  // A second connection to the same file stands in for the other program and sees just what has
  // been committed.
  RegistryStore reader;
  ASSERT_TRUE(reader.Open(path_));
  RegistryKey writerKey = Create(u"System\\State\\Quorvane");
  ASSERT_TRUE(writerKey.WriteNumber(u"Running", 1));
  RegistryKey readerKey;
  ASSERT_TRUE(reader.OpenKey(kLm, u"System\\State\\Quorvane", readerKey));
  uint32_t number = 0;
  EXPECT_TRUE(readerKey.ReadNumber(u"Running", number));
  EXPECT_EQ(number, 1u);

  std::u16string text;
  {
    // Begins the transaction here and ends it when the scope closes, so the checks after the brace
    // see the committed state.
    RegistryGroup group(store_);
    ASSERT_TRUE(group.Began());
    ASSERT_TRUE(writerKey.WriteString(u"SongTitle", u"Song"));
    ASSERT_TRUE(writerKey.WriteNumber(u"Running", 2));
    RegistryKey created;
    ASSERT_TRUE(store_.CreateKey(kLm, u"Software\\Microsoft\\CHome", created));
    EXPECT_TRUE(writerKey.ReadString(u"SongTitle", kPathBufferBytes, text));  // own writes show
    EXPECT_FALSE(readerKey.ReadString(u"SongTitle", kPathBufferBytes, text));
    // The reader is neither blocked nor shown the new 2; it gets the last committed value.
    EXPECT_TRUE(readerKey.ReadNumber(u"Running", number));
    EXPECT_EQ(number, 1u);
    RegistryKey notYet;
    // Keys created inside the group are hidden from the other connection just as values are.
    EXPECT_FALSE(reader.OpenKey(kLm, u"Software", notYet));
  }
  EXPECT_FALSE(store_.InGroup());
  EXPECT_TRUE(readerKey.ReadString(u"SongTitle", kPathBufferBytes, text));
  EXPECT_EQ(text, u"Song");
  EXPECT_TRUE(readerKey.ReadNumber(u"Running", number));
  EXPECT_EQ(number, 2u);
  RegistryKey now;
  EXPECT_TRUE(reader.OpenKey(kLm, u"Software\\Microsoft\\CHome", now));
}

TEST_F(RegistryStoreTest, NestedGroupsCommitWithTheOutermost) {
  RegistryStore reader;
  ASSERT_TRUE(reader.Open(path_));
  RegistryKey key = Create(u"K");
  RegistryKey readerKey;
  ASSERT_TRUE(reader.OpenKey(kLm, u"K", readerKey));
  uint32_t number = 0;
  ASSERT_TRUE(store_.BeginGroup());
  ASSERT_TRUE(store_.BeginGroup());
  ASSERT_TRUE(key.WriteNumber(u"n", 1));
  // Ending the inner group succeeds but commits nothing yet; it only leaves one level, as the
  // reader's failing read shows.
  EXPECT_TRUE(store_.EndGroup());
  EXPECT_FALSE(readerKey.ReadNumber(u"n", number));
  // This ends the outermost group and with it the transaction.
  EXPECT_TRUE(store_.EndGroup());
  EXPECT_TRUE(readerKey.ReadNumber(u"n", number));
  EXPECT_FALSE(store_.EndGroup());  // no group left to end
}

// A step that fails inside the group's transaction must not take the group down with it.
TEST_F(RegistryStoreTest, AFailedStepInsideAGroupUndoesOnlyItself) {
  RegistryKey key = Create(u"K");
  // Opened before the group so that the handle is still there after its key has been deleted.
  RegistryKey gone = Create(u"Gone");
  {
    RegistryGroup group(store_);
    ASSERT_TRUE(key.WriteNumber(u"kept", 1));
    ASSERT_TRUE(store_.DeleteKey(kLm, u"Gone"));
    RegistryKey child;
    // Fails because the parent no longer exists, and that failure must not roll back the write and
    // the deletion before it.
    EXPECT_FALSE(gone.CreateSubkey(u"Child", child));
    EXPECT_FALSE(store_.DeleteKey(kLm, u"Missing"));
    // A write after both failures shows that the transaction is still usable.
    ASSERT_TRUE(key.WriteNumber(u"after", 2));
  }
  // Opened after the group has ended, so it reports what was really committed and not the writer's
  // own view.
  RegistryStore reader;
  ASSERT_TRUE(reader.Open(path_));
  RegistryKey readerKey;
  ASSERT_TRUE(reader.OpenKey(kLm, u"K", readerKey));
  uint32_t number = 0;
  EXPECT_TRUE(readerKey.ReadNumber(u"kept", number));
  EXPECT_TRUE(readerKey.ReadNumber(u"after", number));
  EXPECT_FALSE(reader.OpenKey(kLm, u"Gone", readerKey));
}

// Fills a key with enough values to spread over many pages, closes the store and overwrites
// the second half of the file, where the later pages of the value table lie.
void DamageLaterPages(RegistryStore& store, const std::string& path, int values) {
  RegistryKey key;
  ASSERT_TRUE(store.CreateKey(kLm, u"Big", key));
  // At 100 bytes each, the 2000 values used by the test below come to 200,000 bytes, well over the
  // 65,536 checked further down.
  const std::vector<uint8_t> data(100, 0x5A);
  {
    // One transaction for all values, so the database does not commit once for each of them.
    RegistryGroup group(store);
    for (int i = 0; i < values; ++i) {
      // Counting from 10000 gives the names equal length, so their order as text is the order of
      // writing: v10000 up to v11999.
      ASSERT_TRUE(key.WriteBinary(FromUtf8("v" + std::to_string(10000 + i)), data));
    }
  }
  key.Close();
  store.Close();  // folds the log into the file
  std::string bytes = ReadBytes(path);
  // Makes sure the file is large enough that the overwritten half starts well behind its first
  // pages, which opening needs.
  ASSERT_GT(bytes.size(), 16u * 4096u);
  for (size_t at = bytes.size() / 2; at < bytes.size(); ++at) {
    bytes[at] = static_cast<char>(0xA5);
  }
  // Written back at its old length, so the file is damaged in content and not cut short.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A failure inside the database is not "no more values": the enumeration stops, the store
// keeps SQLite's words, tells its damage handler once and refuses all further work.
TEST_F(RegistryStoreTest, DamagedPagesAreReportedOnceAndNeverTakenForTheEnd) {
  constexpr int kValues = 2000;
  DamageLaterPages(store_, path_, kValues);
  int told = 0;
  std::string toldText;
  // Set while the store is closed; the handler has to stay in place through the opening that
  // follows.
  store_.SetDamageHandler([&](const std::string& text) {
    ++told;
    toldText = text;
  });
  // Opening succeeds because the start of the file is intact; the damage comes to light when later
  // pages are read.
  ASSERT_TRUE(store_.Open(path_));
  RegistryKey key;
  ASSERT_TRUE(store_.OpenKey(kLm, u"Big", key));
  EXPECT_TRUE(store_.LastError().empty());
  int listed = 0;
  std::u16string name;
  RegistryKind kind{};
  std::vector<uint8_t> data;
  // The count so far is also the next index, so the loop stops at the first value that cannot be
  // delivered.
  while (key.EnumValue(static_cast<uint32_t>(listed), name, kind, data)) {
    ++listed;
  }
  // Stopping short of 2000 shows that false from EnumValue can mean failure; a caller tells it
  // from a normal end by LastError or Damaged.
  EXPECT_LT(listed, kValues);
  // Part of SQLite's own message for a corrupt file, "database disk image is malformed".
  EXPECT_NE(store_.LastError().find("malformed"), std::string::npos) << store_.LastError();
  EXPECT_TRUE(store_.Damaged());
  EXPECT_EQ(told, 1);
  EXPECT_EQ(toldText, store_.LastError());
  RegistryKey other;
  EXPECT_FALSE(store_.CreateKey(kLm, u"After", other));
  EXPECT_FALSE(key.EnumValue(0, name, kind, data));
  // The refused calls above must not report the same damage again.
  EXPECT_EQ(told, 1);
}

TEST_F(RegistryStoreTest, ARowOfAnUnknownKindIsDamageNotAValue) {
  RegistryKey key = Create(u"K");
  ASSERT_TRUE(key.WriteNumber(u"fine", 5));
  // The class refuses to write an unknown kind, which is why the row is put in through SQLite
  // below.
  EXPECT_FALSE(key.WriteValue(u"odd", static_cast<RegistryKind>(7), std::vector<uint8_t>{1}));
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
  // Closes the connection even when an assertion leaves the test early.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, &sqlite3_close);
  // Takes the key column from the row of "fine", so the odd row belongs to the same key without
  // the test knowing its number.
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO registry_values SELECT key, 'odd', 'odd', 7, x'01' FROM "
                         "registry_values WHERE folded = 'fine'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closes the extra connection, so the store reads the new row with no one else on the file.
  other.reset();
  RegistryKind kind{};
  std::vector<uint8_t> data;
  EXPECT_FALSE(key.ReadValue(u"odd", kind, data));
  EXPECT_NE(store_.LastError().find("unknown kind 7"), std::string::npos) << store_.LastError();
  EXPECT_TRUE(store_.Damaged());
}

TEST_F(RegistryStoreTest, OpeningOnlyAnExistingDatabaseCreatesNothing) {
  const fs::path missing = folder_ / "sub" / "registry.db";
  RegistryStore store;
  EXPECT_FALSE(store.Open(missing.string(), RegistryOpenMode::kExistingOnly));
  EXPECT_NE(store.LastError().find("no registry database"), std::string::npos);
  // Not even the parent folder may be made in this mode, unlike the default one, which creates
  // missing folders.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  store_.Close();
  EXPECT_TRUE(store.Open(path_, RegistryOpenMode::kExistingOnly));
}

// A file the registry does not own is refused and left byte for byte as it was.
class ForeignFileTest : public RegistryStoreTest {
 protected:
  // Takes the file's bytes before the attempt and compares them after it. Besides the refusal it
  // checks that the store stays unusable and that no "-wal" file, SQLite's write-ahead log, has
  // appeared beside the file.
  void ExpectRefusedAndUntouched(const fs::path& file) {
    const std::string before = ReadBytes(file);
    RegistryStore store;
    EXPECT_FALSE(store.Open(file.string()));
    EXPECT_FALSE(store.IsOpen());
    RegistryKey key;
    EXPECT_FALSE(store.CreateKey(kLm, u"Software", key));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  }
};

TEST_F(ForeignFileTest, NotADatabase) {
  const fs::path file = folder_ / "broken.db";
  std::ofstream(file, std::ios::binary) << std::string(4096, 'Q') << "not sqlite at all";
  ExpectRefusedAndUntouched(file);
}

TEST_F(ForeignFileTest, ADamagedHeader) {
  const fs::path file = folder_ / "damaged.db";
  store_.Close();  // folds the log into the file
  std::string bytes = ReadBytes(path_);
  // Guards the access to the first byte below.
  ASSERT_FALSE(bytes.empty());
  bytes[0] = 'X';  // the magic text no longer matches
  // Apart from that one byte this is a copy of a real registry, so the header alone must cause the
  // refusal.
  std::ofstream(file, std::ios::binary) << bytes;
  ExpectRefusedAndUntouched(file);
}

TEST_F(ForeignFileTest, AnotherProgramsSqliteDatabase) {
  const fs::path file = folder_ / "other.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, &sqlite3_close);
  // This file is valid SQLite, so being readable is not enough: the store has to notice that the
  // tables are not its own.
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('a');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the bytes are compared, so the file is complete and at rest.
  other.reset();
  ExpectRefusedAndUntouched(file);
}

TEST(RegistryPathTest, DefaultDatabasePathFollowsTheEnvironment) {
  // The first usable setting wins: the registry path itself, then the configuration folder, then
  // the home folder. An empty registry path counts as not set, and a relative configuration folder
  // is passed over in favour of the home folder.
  const struct {
    const char* registry;
    const char* config;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/tmp/r.db", "/cfg", "/home/u", "/tmp/r.db"},
      {nullptr, "/cfg", "/home/u", "/cfg/quorvane/registry.db"},
      {"", "/cfg", "/home/u", "/cfg/quorvane/registry.db"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/quorvane/registry.db"},
      {nullptr, "relative", "/home/u", "/home/u/.config/quorvane/registry.db"},
  };
  const char* names[] = {"QUORVANE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::string> saved;
  // Kept apart from the text because a variable set to nothing and one not set at all both save as
  // an empty string.
  std::vector<bool> had;
  for (const char* name : names) {
    const char* value = getenv(name);
    had.push_back(value != nullptr);
    // Copied into a string, since the pointer from getenv may no longer be valid after the
    // variable is changed.
    saved.push_back(value ? value : "");
  }
  for (const auto& c : cases) {
    const char* values[] = {c.registry, c.config, c.home};
    for (size_t i = 0; i < std::size(names); ++i) {
      // A null entry in the table means that the variable is removed, not that it is set to
      // nothing.
      values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    }
    // A plain EXPECT, so a mismatch does not skip the loop that restores the environment.
    EXPECT_EQ(RegistryStore::DefaultDatabasePath(), c.expected);
  }
  // The environment belongs to the whole process, so the old values are put back for the tests
  // that run later.
  for (size_t i = 0; i < std::size(names); ++i) {
    had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace qv
