/*
 * Pins down the key map's file format and its behaviour in memory. The file tests write raw bytes
 * or let Save produce them, then compare the result of Load or the bytes on disk. A file is a
 * 16-bit binding count followed by records of a 16-bit command, a 16-bit key count and one byte
 * per key code, low bytes first. The remaining tests need no file: they cover lookup, the texts
 * for keys and commands, editing by index, and a capture that takes one chord and then ends.
 */
#include "settings/KeyMap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Builds a combination through Set, so the order of the codes and any repeats in the list make no
// difference to the result.
KeyCombination Keys(const std::vector<int>& codes) {
  KeyCombination keys;
  for (int code : codes) {
    keys.Set(code);
  }
  return keys;
}

KeyBinding Binding(uint16_t command, const std::vector<int>& codes) {
  KeyBinding binding;
  binding.command = command;
  binding.keys = Keys(codes);
  return binding;
}

// Gives each test an empty folder and deletes it afterwards. The process id in its name keeps test
// processes that run side by side apart.
class KeyMapFileTest : public testing::Test {
 protected:
  KeyMapFileTest()
      : folder_(fs::path(testing::TempDir()) / ("keymap-" + std::to_string(getpid()))) {
    // A folder left by an earlier process with the same id could hold stale files, so it is
    // cleared before use.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~KeyMapFileTest() override { fs::remove_all(folder_); }

  std::u16string PathOf(const std::string& name) const {
    return FromUtf8((folder_ / name).string());
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    // The stream is closed when the method returns, so the bytes are in the file before a
    // following Load opens it.
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    // Stream buffer iterators hand over every byte, including those that formatted reading would
    // skip as white space, such as 0x0D. A file that can't be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Load's own result is dropped here, so callers judge by the bindings alone.
  KeyMap LoadBytes(const std::vector<uint8_t>& bytes) const {
    WriteBytes("keys.dat", bytes);
    KeyMap map;
    map.Load(PathOf("keys.dat"));
    return map;
  }

  fs::path folder_;
};

TEST_F(KeyMapFileTest, WritesCountThenRecordsWithCodesAscending) {
  KeyMap map;
  // Codes are set in descending order; the file must list them ascending.
  map.Bindings().push_back(Binding(kKeyNext, {132, 38}));
  map.Bindings().push_back(Binding(kKeyVolumeUp, {65, 16}));
  ASSERT_TRUE(map.Save(PathOf("keys.dat")));
  // The count 2 is stored as 02 00. In the first record the command is 2, the key count is 2, and
  // the codes are 0x26 (38) and 0x84 (132). The second has command 0x0C (12) with codes 16 and 65.
  const std::vector<uint8_t> expected = {
      0x02, 0x00,                          // two bindings
      0x02, 0x00, 0x02, 0x00, 0x26, 0x84,  // Next/Forward: D-Pad Up
      0x0C, 0x00, 0x02, 0x00, 0x10, 0x41,  // Volume up: Shift + A
  };
  EXPECT_EQ(ReadBytes("keys.dat"), expected);
}

TEST_F(KeyMapFileTest, RoundTripKeepsOrderCommandsAndKeys) {
  KeyMap map;
  map.Bindings().push_back(Binding(kKeyPlayPause, {13}));
  // Codes 0 and 255 are the two ends of what the single byte per key can hold.
  map.Bindings().push_back(Binding(kKeyExit, {0, 17, 255}));
  // A binding without keys is still a full record, with a key count of zero.
  map.Bindings().push_back(Binding(kKeyMinimize, {}));
  map.Bindings().push_back(Binding(kKeyPlayPause, {13}));  // duplicates survive as they are
  ASSERT_TRUE(map.Save(PathOf("keys.dat")));

  KeyMap loaded;
  loaded.Bindings().push_back(Binding(kKeyShuffle, {90}));  // replaced by the load
  loaded.Load(PathOf("keys.dat"));
  // Stops the test if the sizes differ, since the loop indexes both lists with the same number.
  ASSERT_EQ(loaded.Bindings().size(), map.Bindings().size());
  for (size_t i = 0; i < map.Bindings().size(); ++i) {
    EXPECT_EQ(loaded.Bindings()[i].command, map.Bindings()[i].command) << i;
    EXPECT_EQ(loaded.Bindings()[i].keys, map.Bindings()[i].keys) << i;
  }
}

TEST_F(KeyMapFileTest, ReadsCodesInAnyOrderAndRepeatedCodesOnce) {
  // One binding, command 7, three codes: 132, 38 and 132 again. The key count is the number of
  // code bytes in the file, so the repeat has to be counted there although it adds no key.
  const KeyMap map = LoadBytes({0x01, 0x00, 0x07, 0x00, 0x03, 0x00, 0x84, 0x26, 0x84});
  ASSERT_EQ(map.Bindings().size(), 1u);
  EXPECT_EQ(map.Bindings()[0].command, kKeyBacklight);
  EXPECT_EQ(map.Bindings()[0].keys, Keys({38, 132}));
}

TEST_F(KeyMapFileTest, EmptyMapIsTheCountAlone) {
  KeyMap map;
  ASSERT_TRUE(map.Save(PathOf("keys.dat")));
  EXPECT_EQ(ReadBytes("keys.dat"), (std::vector<uint8_t>{0x00, 0x00}));

  KeyMap loaded;
  loaded.Bindings().push_back(Binding(kKeyShuffle, {90}));
  // A file with no bindings loads successfully. The absent file in the next test also leaves an
  // empty map, but there Load returns false.
  EXPECT_TRUE(loaded.Load(PathOf("keys.dat")));
  EXPECT_TRUE(loaded.Bindings().empty());
}

TEST_F(KeyMapFileTest, MissingOrUnreadableFileLeavesTheMapEmpty) {
  // The second path is the folder itself, which exists but can't be read as a file. In both cases
  // the binding added beforehand must be gone, so a failed load doesn't keep old contents.
  for (const std::u16string& path : {PathOf("absent.dat"), FromUtf8(folder_.string())}) {
    KeyMap map;
    map.Bindings().push_back(Binding(kKeyShuffle, {90}));
    map.Load(path);
    EXPECT_TRUE(map.Bindings().empty()) << ToUtf8(path);
  }
  KeyMap map;
  EXPECT_FALSE(map.Load(PathOf("absent.dat")));
}

// One cut of the file: how many bytes remain and which bindings must come out of them. Fields of a
// binding beyond bindingCount are not compared.
struct CutCase {
  size_t length;
  size_t bindingCount;
  uint16_t firstCommand;
  std::vector<int> firstKeys;
  uint16_t secondCommand;
  std::vector<int> secondKeys;
};

TEST_F(KeyMapFileTest, ShortFileCountsMissingValuesAsZero) {
  const std::vector<uint8_t> whole = {
      0x02, 0x00,                          // two bindings
      0x05, 0x01, 0x02, 0x00, 0x26, 0x84,  // command 0x0105: D-Pad Up
      0x03, 0x00, 0x01, 0x00, 0x41,        // Media browser: A
  };
  // A record exists as soon as one byte of it does, and its absent bytes read as zero. With 2
  // bytes there is a count but no record. With 3 bytes the lone 0x05 gives command 0x0005. With 9
  // bytes the second record begins with 0x03 and so has command 3 and no keys.
  const CutCase cases[] = {
      {0, 0, 0, {}, 0, {}},
      {1, 0, 0, {}, 0, {}},  // count 2 but nothing follows
      {2, 0, 0, {}, 0, {}},
      {3, 1, 0x0005, {}, 0, {}},  // the command's high byte is missing
      {4, 1, 0x0105, {}, 0, {}},
      {5, 1, 0x0105, {}, 0, {}},    // the key count's high byte is missing
      {6, 1, 0x0105, {}, 0, {}},    // no codes follow the key count
      {7, 1, 0x0105, {38}, 0, {}},  // one of two codes
      {8, 1, 0x0105, {38, 132}, 0, {}},
      {9, 2, 0x0105, {38, 132}, 0x0003, {}},
      {12, 2, 0x0105, {38, 132}, 0x0003, {}},
      {whole.size(), 2, 0x0105, {38, 132}, 0x0003, {65}},
  };
  for (const CutCase& cut : cases) {
    SCOPED_TRACE("cut at " + std::to_string(cut.length));
    // The longest cut is the whole size, 13 bytes, so the end iterator stays within the data.
    const KeyMap map = LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + cut.length));
    ASSERT_EQ(map.Bindings().size(), cut.bindingCount);
    if (cut.bindingCount >= 1) {
      EXPECT_EQ(map.Bindings()[0].command, cut.firstCommand);
      EXPECT_EQ(map.Bindings()[0].keys, Keys(cut.firstKeys));
    }
    if (cut.bindingCount >= 2) {
      EXPECT_EQ(map.Bindings()[1].command, cut.secondCommand);
      EXPECT_EQ(map.Bindings()[1].keys, Keys(cut.secondKeys));
    }
  }
}

TEST_F(KeyMapFileTest, HugeCountsInATinyFileMakeOnlyTheRecordsThatAreThere) {
  // 65535 bindings announced, one present.
  const KeyMap many = LoadBytes({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x41});
  // Reading ends with the data, whatever the count says. Filling up to the announced number would
  // yield 65534 empty bindings after the real one.
  ASSERT_EQ(many.Bindings().size(), 1u);
  EXPECT_EQ(many.Bindings()[0].command, kKeyPrevious);
  EXPECT_EQ(many.Bindings()[0].keys, Keys({65}));

  // 65535 key codes announced, two present.
  const KeyMap wide = LoadBytes({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x10, 0x41});
  ASSERT_EQ(wide.Bindings().size(), 1u);
  // The same holds within a record: the codes 16 and 65 are taken, and the absent ones don't turn
  // into code 0.
  EXPECT_EQ(wide.Bindings()[0].keys, Keys({16, 65}));
}

TEST_F(KeyMapFileTest, BytesAfterTheCountedRecordsAreIgnored) {
  // The count covers only the first record, which is command 0 on key 13. The second line is a
  // complete record too, but it lies beyond the count and must not be loaded.
  const KeyMap map = LoadBytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0D,  //
                                0x08, 0x00, 0x01, 0x00, 0x73});
  ASSERT_EQ(map.Bindings().size(), 1u);
  EXPECT_EQ(map.Bindings()[0].keys, Keys({13}));
}

TEST_F(KeyMapFileTest, UnknownCommandIsKeptButDoesNothing) {
  // Command 0x28 is 40, beyond the last known command, 12, and it is bound to key 65.
  const std::vector<uint8_t> bytes = {0x01, 0x00, 0x28, 0x00, 0x01, 0x00, 0x41};
  const KeyMap map = LoadBytes(bytes);
  ASSERT_EQ(map.Bindings().size(), 1u);
  const KeyBinding* found = map.Find(Keys({65}));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->command, 40);
  EXPECT_FALSE(KeyMap::IsKeyCommand(found->command));
  EXPECT_EQ(KeyMap::PlayerCommandFor(found->command), kNoPlayerCommand);
  EXPECT_TRUE(KeyMap::CommandName(found->command).empty());

  // Saving writes the unknown command back byte for byte, so loading and saving a file doesn't
  // lose it.
  ASSERT_TRUE(map.Save(PathOf("again.dat")));
  EXPECT_EQ(ReadBytes("again.dat"), bytes);
}

TEST_F(KeyMapFileTest, UnwritableTargetReportsFailure) {
  KeyMap map;
  map.Bindings().push_back(Binding(kKeyExit, {13}));
  // Save doesn't create the folder on the way to the file. It fails and leaves nothing behind.
  EXPECT_FALSE(map.Save(FromUtf8((folder_ / "no-such-folder" / "keys.dat").string())));
  EXPECT_FALSE(fs::exists(folder_ / "no-such-folder"));
}

TEST_F(KeyMapFileTest, MoreBindingsThanTheCountHoldsAreRefusedAndTheOldFileStays) {
  const std::vector<uint8_t> old = {0x00, 0x00};
  WriteBytes("keys.dat", old);
  KeyMap map;
  // That makes 65536 bindings, one more than 16 bits can count. Cut down to 16 bits the count
  // would be 0, and the file would read back as empty.
  map.Bindings().resize(size_t{std::numeric_limits<uint16_t>::max()} + 1,
                        Binding(kKeyPlayPause, {13}));
  EXPECT_FALSE(map.Save(PathOf("keys.dat")));
  // The refusal has to come before the old file is touched, or a failed save would cost the user
  // the earlier bindings.
  EXPECT_EQ(ReadBytes("keys.dat"), old);

  map.Bindings().pop_back();  // exactly the most the count can say
  ASSERT_TRUE(map.Save(PathOf("keys.dat")));
  KeyMap loaded;
  loaded.Load(PathOf("keys.dat"));
  EXPECT_EQ(loaded.Bindings().size(), map.Bindings().size());
}

TEST(KeyMapFind, ReturnsTheFirstOfDuplicatesAndOnlyWholeCombinations) {
  KeyMap map;
  map.Bindings().push_back(Binding(kKeyShuffle, {16}));
  map.Bindings().push_back(Binding(kKeyRepeat, {16, 65}));
  map.Bindings().push_back(Binding(kKeyExit, {16, 65}));
  // Addresses are compared because bindings 1 and 2 have equal keys. Only the position tells that
  // the first one was found.
  EXPECT_EQ(map.Find(Keys({16, 65})), &map.Bindings()[1]);
  EXPECT_EQ(map.Find(Keys({16})), &map.Bindings()[0]);
  // Neither a part of a bound combination nor one with an extra key matches. Key 65 occurs only
  // together with 16, and 16, 65 and 17 are one key too many.
  EXPECT_EQ(map.Find(Keys({65})), nullptr);
  EXPECT_EQ(map.Find(Keys({16, 65, 17})), nullptr);
  EXPECT_EQ(map.Find(KeyCombination{}), nullptr);
}

TEST(KeyMapFind, EmptyMapFindsNothing) {
  const KeyMap map;
  EXPECT_EQ(map.Find(Keys({13})), nullptr);
}

TEST(KeyMapKeyText, NamedPlainAndEmptyCombinations) {
  struct Case {
    std::vector<int> codes;
    std::u16string text;
  };
  // A name belongs to one exact set of codes, given here in any order. Adding Shift to Play/Pause
  // (179) loses the name and gives the plain list "(16,179)".
  const Case cases[] = {
      {{38, 132}, u"(D-Pad Up)"},
      {{37, 132}, u"(D-Pad Left)"},
      {{39, 132}, u"(D-Pad Right)"},
      {{40, 132}, u"(D-Pad Down)"},
      {{134, 13}, u"(Action)"},
      {{92, 117}, u"(Back)"},
      {{13}, u"(Enter)"},
      {{117}, u"(Volume up)"},
      {{118}, u"(Volume down)"},
      {{114}, u"(Call)"},
      {{115}, u"(Hang Up)"},
      {{237}, u"(Today Screen)"},
      {{16}, u"(Shift)"},
      {{17}, u"(Control)"},
      {{179}, u"(Play/Pause)"},
      {{176}, u"(Next track)"},
      {{177}, u"(Previous track)"},
      {{178}, u"(Stop)"},
      {{173}, u"(Mute)"},
      {{179, 16}, u"(16,179)"},
      {{65, 16}, u"(16,65)"},
      {{65}, u"(65)"},
      {{38}, u"(38)"},                  // part of a named key is not that key
      {{132, 38, 16}, u"(16,38,132)"},  // nor is more than it
      {{0, 255}, u"(0,255)"},
      {{}, u"(No key assigned)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(KeyMap::KeyText(Keys(c.codes))), ToUtf8(c.text));
  }
}

TEST(KeyMapCommands, NamesAndPressedButtons) {
  // Ties the command number stored in a binding to its display name and to the player command it
  // stands for. The two numberings differ: key command 0 is player command 6.
  struct Case {
    int command;
    std::u16string_view name;
    int pressed;
  };
  // Commands 7 and 10 share both name and player command, so neither of those can be turned back
  // into a unique key command.
  const Case cases[] = {
      {0, u"Play/pause", 6},     {1, u"Previous/Rewind", 4},    {2, u"Next/Forward", 5},
      {3, u"Media browser", 3},  {4, u"Sleep mode", 12},        {5, u"Toggle shuffle", 9},
      {6, u"Toggle repeat", 10}, {7, u"Toggle backlight", 16},  {8, u"Exit", 7},
      {9, u"Minimize", 14},      {10, u"Toggle backlight", 16}, {11, u"Volume down", 1},
      {12, u"Volume up", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(KeyMap::IsKeyCommand(c.command));
    EXPECT_EQ(ToUtf8(KeyMap::CommandName(c.command)), ToUtf8(c.name));
    EXPECT_EQ(KeyMap::PlayerCommandFor(c.command), c.pressed);
  }
  // One below the range, the first number past its end, and the largest that the file's 16-bit
  // command field can hold.
  for (int outside : {-1, kKeyCommandCount, 65535}) {
    SCOPED_TRACE(outside);
    EXPECT_FALSE(KeyMap::IsKeyCommand(outside));
    EXPECT_TRUE(KeyMap::CommandName(outside).empty());
    EXPECT_EQ(KeyMap::PlayerCommandFor(outside), kNoPlayerCommand);
  }
}

TEST(KeyCombinationTest, CodesOutsideTheKeyRangeAreIgnored) {
  KeyCombination keys;
  EXPECT_TRUE(keys.Empty());
  keys.Set(-1);
  // kKeyCount is the first code past the end. Like -1 it is ignored on Set and reported as not
  // held by Has.
  keys.Set(KeyCombination::kKeyCount);
  EXPECT_TRUE(keys.Empty());
  EXPECT_FALSE(keys.Has(-1));
  EXPECT_FALSE(keys.Has(KeyCombination::kKeyCount));

  keys.Set(255);
  EXPECT_FALSE(keys.Empty());
  EXPECT_TRUE(keys.Has(255));
  EXPECT_FALSE(keys.Has(254));
  keys.Clear();
  EXPECT_TRUE(keys.Empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The tests below rely on these positions: A is 0, B is 1 and Shift+C is 2.
KeyMap ThreeBindings() {
  KeyMap map;
  map.Bindings() = {KeyBinding{KeyCombination::Of({'A'}), kKeyPlayPause},
                    KeyBinding{KeyCombination::Of({'B'}), kKeyNext},
                    KeyBinding{KeyCombination::Of({16, 'C'}), kKeyExit}};
  return map;
}

TEST(KeyMapEditTest, ReplaceRefusesTheKeysOfAnotherBinding) {
  KeyMap map = ThreeBindings();
  // Replace returns the index of the other binding that already has the keys, and nothing if there
  // is none. On a clash the binding at index 0 stays as it was.
  const std::optional<size_t> other =
      map.Replace(0, KeyBinding{KeyCombination::Of({16, 'C'}), kKeyShuffle});
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, 2u);
  EXPECT_EQ(map.Bindings()[0].keys, KeyCombination::Of({'A'}));
  EXPECT_EQ(map.Bindings()[0].command, kKeyPlayPause);
  // Its own keys with another command, or new keys, are taken.
  EXPECT_FALSE(map.Replace(0, KeyBinding{KeyCombination::Of({'A'}), kKeyRepeat}).has_value());
  // A binding doesn't clash with itself, so keeping its keys while changing the command is
  // accepted.
  EXPECT_EQ(map.Bindings()[0].command, kKeyRepeat);
  EXPECT_FALSE(map.Replace(1, KeyBinding{KeyCombination::Of({'D'}), kKeyMinimize}).has_value());
  EXPECT_EQ(map.Bindings()[1].keys, KeyCombination::Of({'D'}));
  // An index past the end changes nothing and also returns no clash. An empty result therefore
  // doesn't prove that a binding was replaced.
  EXPECT_FALSE(map.Replace(7, KeyBinding{KeyCombination::Of({'E'}), kKeyExit}).has_value());
  EXPECT_EQ(map.Bindings().size(), 3u);
}

TEST(KeyMapEditTest, AssignChangesTheCommandOfBoundKeysOrAppends) {
  KeyMap map = ThreeBindings();
  // Assign returns the index of the binding it changed or added, so a caller can select that row.
  // B is already bound at index 1, so only its command changes.
  EXPECT_EQ(map.Assign(KeyBinding{KeyCombination::Of({'B'}), kKeyVolumeUp}), 1u);
  EXPECT_EQ(map.Bindings().size(), 3u);
  EXPECT_EQ(map.Bindings()[1].command, kKeyVolumeUp);
  // A and B are each bound alone, but the chord of both is a different combination, so it is
  // appended at index 3.
  EXPECT_EQ(map.Assign(KeyBinding{KeyCombination::Of({'B', 'A'}), kKeyVolumeDown}), 3u);
  EXPECT_EQ(map.Bindings()[3].keys, KeyCombination::Of({'A', 'B'}));
  map.Remove(0);
  // Index 9 is past the end and is ignored. Of the four bindings only the first is gone, and the
  // others have moved down by one.
  map.Remove(9);
  ASSERT_EQ(map.Bindings().size(), 3u);
  EXPECT_EQ(map.Bindings()[0].keys, KeyCombination::Of({'B'}));
}

TEST(KeyMapCaptureTest, TheNextChordGoesToTheCaptureWhichThenEnds) {
  KeyMap map;
  // False means that no capture took the chord, so it is still free to run a command.
  EXPECT_FALSE(map.OfferToCapture(KeyCombination::Of({'A'})));
  std::vector<KeyCombination> captured;
  // The callback holds the vector by reference, so the vector has to live as long as the capture
  // can still be called.
  map.BeginCapture([&captured](const KeyCombination& chord) { captured.push_back(chord); });
  EXPECT_TRUE(map.Capturing());
  EXPECT_TRUE(map.OfferToCapture(KeyCombination::Of({16, 'A'})));
  EXPECT_FALSE(map.Capturing());
  EXPECT_FALSE(map.OfferToCapture(KeyCombination::Of({'B'})));
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0], KeyCombination::Of({16, 'A'}));
  map.BeginCapture([&captured](const KeyCombination& chord) { captured.push_back(chord); });
  // Ending a capture drops the callback without calling it, so the chord offered next is refused
  // and the vector still holds one entry.
  map.EndCapture();
  EXPECT_FALSE(map.OfferToCapture(KeyCombination::Of({'C'})));
  EXPECT_EQ(captured.size(), 1u);
}

}  // namespace
}  // namespace qv
