/*
 * Checks how the settings record is filled with defaults, loaded from and saved to config.dat,
 * kept within its ranges, and handed to the player engine. IntFields is the table that most of the
 * tests share: it gives the place, default and sample of each integer field. SampleFile builds a
 * complete file from that table byte by byte, without the code under test, so a load and a save
 * are each held against an independent layout. The fixture gives every test a temporary folder of
 * its own, and the tests write raw bytes there, load them, and compare fields or the bytes saved
 * back.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRecordStart = 4;  // the version word comes first in the file

// One integer field of the stored record: where it lies, its default and a value inside its
// range that differs from the default.
struct IntField {
  std::string name;
  // Counted from the start of the record, not of the file, so kRecordStart must be added before
  // touching file bytes: volumePercent at 0x04C lies at file byte 0x050.
  size_t offset;
  size_t width;
  int64_t defaultValue;
  // Must differ from defaultValue, or a field that was never read would pass for one that was.
  int64_t sample;
  // Widens every field to int64_t, so that one-byte and four-byte fields can be compared in the
  // same loop.
  std::function<int64_t(const Settings&)> get;
};

// Builds the table in three steps: the fields written out by hand, then the one-byte flags, then
// the equalizer values. Tests look fields up by name or walk them all, so the order of the table
// carries no meaning, but the names must stay unique.
std::vector<IntField> IntFields() {
  std::vector<IntField> fields = {
      {"leftSoftkeyAction", 0x000, 4, 0, 3, [](const Settings& s) { return s.leftSoftkeyAction; }},
      {"shakeSensitivity", 0x034, 4, 50, 77, [](const Settings& s) { return s.shakeSensitivity; }},
      {"shakeTriggerPoint", 0x038, 4, 5000, 9999,
       [](const Settings& s) { return s.shakeTriggerPoint; }},
      {"threadPriority", 0x03C, 1, 2, 4, [](const Settings& s) { return s.threadPriority; }},
      {"shakeCommand", 0x03D, 1, 2, 3, [](const Settings& s) { return s.shakeCommand; }},
      {"prebufferMs", 0x040, 4, 1500, 4000, [](const Settings& s) { return s.prebufferMs; }},
      {"outputPrebufferPercent", 0x044, 4, 50, 75,
       [](const Settings& s) { return s.outputPrebufferPercent; }},
      {"sleepAction", 0x048, 4, 1, 0, [](const Settings& s) { return s.sleepAction; }},
      {"volumePercent", 0x04C, 4, 100, 42, [](const Settings& s) { return s.volumePercent; }},
      {"openActionNotRunning", 0x050, 4, 2, 1,
       [](const Settings& s) { return s.openActionNotRunning; }},
      {"openActionRunning", 0x054, 4, 0, 2, [](const Settings& s) { return s.openActionRunning; }},
      {"kineticRefreshMs", 0x058, 4, 33, 250, [](const Settings& s) { return s.kineticRefreshMs; }},
      {"kineticInitialSpeed", 0x05C, 4, 50, 199,
       [](const Settings& s) { return s.kineticInitialSpeed; }},
      {"kineticDeceleration", 0x060, 4, 15, 3,
       [](const Settings& s) { return s.kineticDeceleration; }},
      {"kineticMinimalGesture", 0x064, 4, 20, 77,
       [](const Settings& s) { return s.kineticMinimalGesture; }},
      {"browserTapAction", 0x068, 4, 2, 3, [](const Settings& s) { return s.browserTapAction; }},
  };
  // The seventeen one-byte flags from 0x06C to 0x07C.
  const std::vector<std::pair<std::string, uint8_t Settings::*>> flags = {
      {"shakeEnabled", &Settings::shakeEnabled},
      {"autoOrientation", &Settings::autoOrientation},
      {"shakeBeep", &Settings::shakeBeep},
      {"playOnStart", &Settings::playOnStart},
      {"readId3Tags", &Settings::readId3Tags},
      {"lockKeysInStandby", &Settings::lockKeysInStandby},
      {"prevNextChangeSong", &Settings::prevNextChangeSong},
      {"forceClearType", &Settings::forceClearType},
      {"kineticScrolling", &Settings::kineticScrolling},
      {"lowQualityWhileScrolling", &Settings::lowQualityWhileScrolling},
      {"recursiveSearch", &Settings::recursiveSearch},
      {"shuffle", &Settings::shuffle},
      {"repeat", &Settings::repeat},
      {"rememberPosition", &Settings::rememberPosition},
      {"publishSongInfo", &Settings::publishSongInfo},
      {"useSystemVolume", &Settings::useSystemVolume},
      {"showAlbumArt", &Settings::showAlbumArt},
  };
  // Runs parallel to flags, entry by entry: a flag added or moved there needs the same change
  // here, and its position also decides its offset.
  const std::vector<int64_t> flagDefaults = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1};
  for (size_t i = 0; i < flags.size(); ++i) {
    const auto member = flags[i].second;
    // The sample is the opposite of the default. For i = 4, readId3Tags lies at 0x070 with default
    // 1 and sample 0. The member pointer is captured by value because flags is gone once the
    // function returns.
    fields.push_back({flags[i].first, 0x06C + i, 1, flagDefaults[i], flagDefaults[i] ? 0 : 1,
                      [member](const Settings& s) { return s.*member; }});
  }
  // Entry 0 is a 0 or 1 value with default 0; the other eleven default to 31 and get samples 41 to
  // 51, all different, so two swapped entries would show. Entry 11 lies at 0x004 + 44 = 0x030 and
  // ends where shakeSensitivity begins.
  for (size_t i = 0; i < 12; ++i) {
    fields.push_back({"equalizer[" + std::to_string(i) + "]", 0x004 + 4 * i, 4, i == 0 ? 0 : 31,
                      i == 0 ? 1 : static_cast<int64_t>(40 + i),
                      [i](const Settings& s) { return s.equalizer[i]; }});
  }
  return fields;
}

// Writes the lowest width bytes of the value, least significant first: -7 in four bytes becomes F9
// FF FF FF. The cast to unsigned makes the shift bring in zeros for negative values too. The
// caller makes sure that at + width stays inside the file.
void PutField(std::vector<uint8_t>& file, size_t at, size_t width, int64_t value) {
  for (size_t i = 0; i < width; ++i) {
    file[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  }
}

// Stores two bytes for each UTF-16 unit and adds no terminator; in SampleFile the zero-filled file
// supplies it where the text does not hold one itself.
void PutText(std::vector<uint8_t>& file, size_t at, std::u16string_view units) {
  for (size_t i = 0; i < units.size(); ++i) {
    WriteLe16(&file[at + 2 * i], units[i]);
  }
}

// A complete config.dat holding every sample value, non-zero padding and leftovers after
// each string's terminator, as a record edited over several runs would hold.
std::vector<uint8_t> SampleFile(uint32_t version = kSettingsVersion) {
  std::vector<uint8_t> file(kSettingsFileBytes, 0);
  WriteLe32(file.data(), version);
  for (const auto& field : IntFields()) {
    PutField(file, kRecordStart + field.offset, field.width, field.sample);
  }
  // No entry of IntFields covers these five bytes; 0x03E and 0x03F, for example, fill the gap
  // between shakeCommand and the four-byte prebufferMs. Only a comparison of whole files notices
  // when they are lost.
  file[kRecordStart + 0x03E] = 0xAB;
  file[kRecordStart + 0x03F] = 0xCD;
  file[kRecordStart + 0x07D] = 0xEF;
  file[kRecordStart + 0x416] = 0x12;
  file[kRecordStart + 0x417] = 0x34;
  // The length is given because a string built from the bare literal would stop at the first zero:
  // 12 units of path, the terminator and 3 leftover units make 16.
  PutText(file, kRecordStart + 0x07E, std::u16string(u"/music/rock/\0old", 16));
  PutText(file, kRecordStart + 0x286, std::u16string(u"night-480-640.sk2\0x", 19));
  PutText(file, kRecordStart + 0x34E, u"deutsch.qlg");
  return file;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-settings-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the teardown. The
    // removal is recursive because one test puts a folder where config.dat belongs.
    fs::remove_all(folder_, ignored);
  }

  std::u16string ConfigPath() const { return FromUtf8((folder_ / "config.dat").string()); }

  void WriteConfig(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(folder_ / "config.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // A file that cannot be opened gives an empty vector, which then fails the caller's comparison.
  std::vector<uint8_t> ReadConfig() const {
    std::ifstream in(folder_ / "config.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Directory order is unspecified, so a caller expecting more than one name would have to sort
  // the result first.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static Settings Defaults() {
    Settings settings;
    ApplyDefaults(settings);
    return settings;
  }

  fs::path folder_;
};

TEST_F(SettingsTest, DefaultsFollowTheTable) {
  Settings settings;
  // Spoils a number and a text first, so the checks below pass only if ApplyDefaults overwrites
  // what was there.
  settings.threadPriority = 9;
  settings.languageFile.fill(u'x');
  ApplyDefaults(settings);
  for (const auto& field : IntFields()) {
    EXPECT_EQ(field.get(settings), field.defaultValue) << field.name;
  }
  EXPECT_EQ(FieldText(settings.browserFolder), u"/");
  EXPECT_EQ(FieldText(settings.skinFile), u"default-240-320.sk2");
  // Compares the whole array, not just the text up to the terminator: every unit that was filled
  // with x must be zero again.
  EXPECT_EQ(settings.languageFile, decltype(settings.languageFile){});
  EXPECT_EQ(settings.usingDefaults, 1);
}

TEST_F(SettingsTest, FullFileRestoresEveryFieldAndSavesTheSameBytes) {
  const auto original = SampleFile();
  WriteConfig(original);
  Settings settings = Defaults();
  ASSERT_TRUE(LoadSettings(settings, ConfigPath()));

  for (const auto& field : IntFields()) {
    EXPECT_EQ(field.get(settings), field.sample) << field.name;
  }
  EXPECT_EQ(FieldText(settings.browserFolder), u"/music/rock/");
  EXPECT_EQ(FieldText(settings.skinFile), u"night-480-640.sk2");
  EXPECT_EQ(FieldText(settings.languageFile), u"deutsch.qlg");
  EXPECT_EQ(settings.usingDefaults, 0);

  // With the loaded file gone, the bytes read back can only come from SaveSettings. They must
  // equal the original in padding and in the leftovers behind each terminator too, so the record
  // has to carry those through a load.
  fs::remove(folder_ / "config.dat");
  ASSERT_TRUE(SaveSettings(settings, ConfigPath()));
  EXPECT_EQ(ReadConfig(), original);
}

TEST_F(SettingsTest, ValuesOutsideTheirRangesAreHeldToThemAndTheRestOfTheFileIsKept) {
  struct Case {
    const char* field;
    int64_t stored;
    int64_t loaded;
  };
  // The cases lie beyond one end of a range and expect that end. One-byte fields count as
  // unsigned, so 255 in threadPriority goes to the upper end 4 and not to 0, while the four-byte
  // fields are signed and -1 in outputPrebufferPercent becomes 0.
  const Case cases[] = {
      {"leftSoftkeyAction", -7, 0},
      {"leftSoftkeyAction", 4, 3},
      {"equalizer[0]", 2, 1},
      {"equalizer[0]", -1, 0},
      {"equalizer[1]", 64, 63},
      {"equalizer[11]", -2147483648LL, 0},
      {"equalizer[6]", 2147483647, 63},
      {"shakeSensitivity", 0x01020304, 100},
      {"shakeSensitivity", 4, 5},
      {"shakeTriggerPoint", 999, 1000},
      {"shakeTriggerPoint", 10001, 10000},
      {"threadPriority", 5, 4},
      {"threadPriority", 255, 4},
      {"shakeCommand", 200, 4},
      {"prebufferMs", 3000000, 5000},
      {"prebufferMs", 2147483647, 5000},
      {"prebufferMs", 0, 1000},
      {"outputPrebufferPercent", -1, 0},
      {"outputPrebufferPercent", 101, 100},
      {"sleepAction", 2, 1},
      {"sleepAction", -5, 0},
      {"volumePercent", -20, 0},
      {"volumePercent", 250, 100},
      {"openActionNotRunning", 3, 2},
      {"openActionRunning", -1, 0},
      {"kineticRefreshMs", 0, 1},
      {"kineticRefreshMs", 501, 500},
      {"kineticInitialSpeed", 201, 200},
      {"kineticDeceleration", -3, 1},
      {"kineticMinimalGesture", 1000, 200},
      {"browserTapAction", 4, 3},
      {"shuffle", 2, 1},
      {"showAlbumArt", 255, 1},
      {"shakeEnabled", 7, 1},
  };
  const std::vector<IntField> fields = IntFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " stored as " + std::to_string(c.stored));
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&c](const IntField& f) { return f.name == c.field; });
    ASSERT_NE(field, fields.end());
    // A fresh sample file for each case leaves exactly one field out of range, so any other field
    // that changes points to a clamp that reaches too far.
    auto file = SampleFile();
    PutField(file, kRecordStart + field->offset, field->width, c.stored);
    WriteConfig(file);
    Settings settings;
    // A value out of range does not make the file unusable: the load still succeeds and only the
    // value is moved.
    ASSERT_TRUE(LoadSettingsOrDefaults(settings, ConfigPath()));
    EXPECT_EQ(field->get(settings), c.loaded);
    for (const auto& other : fields) {
      if (other.name != field->name) {
        EXPECT_EQ(other.get(settings), other.sample) << other.name;
      }
    }
    EXPECT_EQ(FieldText(settings.browserFolder), u"/music/rock/");
    EXPECT_EQ(FieldText(settings.skinFile), u"night-480-640.sk2");
    EXPECT_EQ(FieldText(settings.languageFile), u"deutsch.qlg");
  }
}

TEST_F(SettingsTest, ARecordWithEveryFieldAtItsExtremeLoadsInsideTheRanges) {
  for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t{0x80}}) {
    SCOPED_TRACE(int{fill});
    std::vector<uint8_t> file(kSettingsFileBytes, fill);
    // The fill has overwritten the version word as well; without the right version the file would
    // be refused before any range is checked.
    WriteLe32(file.data(), kSettingsVersion);
    WriteConfig(file);
    Settings settings;
    ASSERT_TRUE(LoadSettingsOrDefaults(settings, ConfigPath()));
    // Clamping a copy again must change nothing, which checks every range that ClampToRanges knows
    // without listing them here. A fill of 0xFF, for instance, stores -1 in prebufferMs, which has
    // to load as 1000.
    Settings clamped = settings;
    ClampToRanges(clamped);
    EXPECT_EQ(settings, clamped);
    EXPECT_GE(settings.prebufferMs, 1000);
    EXPECT_LE(settings.prebufferMs, 5000);
    EXPECT_LE(settings.threadPriority, 4);
    // Saving the checked record and loading it again changes nothing more.
    ASSERT_TRUE(SaveSettings(settings, ConfigPath()));
    Settings again;
    ASSERT_TRUE(LoadSettingsOrDefaults(again, ConfigPath()));
    EXPECT_EQ(again, settings);
  }
}

TEST_F(SettingsTest, UnusableFileLeavesTheRecordAndStartsFromDefaults) {
  auto wrongVersion = SampleFile(kSettingsVersion - 1);
  const struct {
    const char* what;
    std::optional<std::vector<uint8_t>> file;
  } cases[] = {
      {"missing file", std::nullopt},
      {"version 1022", wrongVersion},
      {"empty file", std::vector<uint8_t>{}},
      {"three bytes of the version", std::vector<uint8_t>{0xFF, 0x03, 0x00}},
  };
  for (const auto& c : cases) {
    // Clears the file of the previous case, so that the case without bytes really finds none.
    fs::remove(folder_ / "config.dat");
    if (c.file) {
      WriteConfig(*c.file);
    }
    // The volume of 17 and the cleared usingDefaults set this record apart from the defaults, so a
    // record left alone can be told from one that was reset.
    Settings kept = Defaults();
    kept.volumePercent = 17;
    kept.usingDefaults = 0;
    Settings settings = kept;
    EXPECT_FALSE(LoadSettings(settings, ConfigPath())) << c.what;
    EXPECT_EQ(settings, kept) << c.what;

    // Starts from the record the failed load left untouched: the same file now returns false
    // again, but volumePercent goes from 17 back to 100.
    EXPECT_FALSE(LoadSettingsOrDefaults(settings, ConfigPath())) << c.what;
    EXPECT_EQ(settings, Defaults()) << c.what;
    EXPECT_EQ(settings.usingDefaults, 1) << c.what;
  }
}

TEST_F(SettingsTest, ShortFileKeepsDefaultsInTheUnreadTail) {
  const auto full = SampleFile();
  // Each length ends on a field boundary. 0 leaves just the version word, which is still a usable
  // file; 0x03C ends after shakeTriggerPoint, 0x06C before the flags, and 0x286 after
  // browserFolder, so skinFile keeps its default in every round.
  for (const size_t recordBytes : {size_t{0}, size_t{0x03C}, size_t{0x06C}, size_t{0x286}}) {
    WriteConfig(std::vector<uint8_t>(full.begin(), full.begin() + kRecordStart + recordBytes));
    Settings settings;
    ASSERT_TRUE(LoadSettingsOrDefaults(settings, ConfigPath())) << recordBytes;
    EXPECT_EQ(settings.usingDefaults, 0);
    for (const auto& field : IntFields()) {
      // A field counts as read only when its last byte is in the file: shakeTriggerPoint ends at
      // 0x038 + 4 = 0x03C and is read with 0x03C bytes, while threadPriority starts there and is
      // not.
      const bool read = field.offset + field.width <= recordBytes;
      EXPECT_EQ(field.get(settings), read ? field.sample : field.defaultValue)
          << field.name << " with " << recordBytes << " record bytes";
    }
    EXPECT_EQ(FieldText(settings.browserFolder), recordBytes >= 0x286 ? u"/music/rock/" : u"/");
    EXPECT_EQ(FieldText(settings.skinFile), u"default-240-320.sk2");
  }
}

TEST_F(SettingsTest, BytesAfterTheRecordAreIgnored) {
  auto file = SampleFile();
  file.insert(file.end(), 64, 0x5A);
  WriteConfig(file);
  Settings settings;
  ASSERT_TRUE(LoadSettingsOrDefaults(settings, ConfigPath()));
  EXPECT_EQ(settings.volumePercent, 42);
  ASSERT_TRUE(SaveSettings(settings, ConfigPath()));
  // The 64 extra bytes are not carried along; the saved file is back to its normal length.
  EXPECT_EQ(ReadConfig(), SampleFile());
}

TEST_F(SettingsTest, SaveReplacesTheFileAtomically) {
  WriteConfig(std::vector<uint8_t>(3000, 0x77));
  Settings settings = Defaults();
  ASSERT_TRUE(SaveSettings(settings, ConfigPath()));
  // Anything else in this list would be a temporary file that the save left behind.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"config.dat"});
  const auto saved = ReadConfig();
  ASSERT_EQ(saved.size(), kSettingsFileBytes);
  EXPECT_EQ(ReadLe32(saved.data()), kSettingsVersion);

  Settings loaded;
  ASSERT_TRUE(LoadSettings(loaded, ConfigPath()));
  // The record came from ApplyDefaults, which sets this mark to 1, while a successful load sets it
  // to 0. It is evened out so that the comparison covers the rest.
  settings.usingDefaults = 0;
  EXPECT_EQ(loaded, settings);
}

TEST_F(SettingsTest, FailedSaveLeavesNoTemporaryFile) {
  fs::create_directory(folder_ / "config.dat");  // the name is taken by a folder
  EXPECT_FALSE(SaveSettings(Defaults(), ConfigPath()));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"config.dat"});
  // Here the parent folder does not exist, so the save fails for want of a place to write.
  EXPECT_FALSE(SaveSettings(Defaults(), FromUtf8((folder_ / "missing" / "config.dat").string())));
}

TEST(SettingsFieldTextTest, RefusesTextThatDoesNotFit) {
  Settings settings;
  ApplyDefaults(settings);
  // One unit less than the array holds, which leaves room for the terminator.
  const std::u16string longest(kBrowserFolderUnits - 1, u'a');
  EXPECT_TRUE(SetFieldText(settings.browserFolder, longest));
  EXPECT_EQ(FieldText(settings.browserFolder), longest);

  EXPECT_FALSE(SetFieldText(settings.browserFolder, longest + u"b"));
  // A zero inside the text is refused although the text is short enough, since reading it back
  // would stop after the a. Both refusals leave the earlier text in place.
  EXPECT_FALSE(SetFieldText(settings.skinFile, std::u16string(u"a\0b", 3)));
  EXPECT_EQ(FieldText(settings.browserFolder), longest);
  EXPECT_EQ(FieldText(settings.skinFile), u"default-240-320.sk2");

  // A field without a terminator (a hand-edited file) still reads within its bounds.
  settings.skinFile.fill(u'z');
  EXPECT_EQ(FieldText(settings.skinFile), std::u16string(kSkinFileUnits, u'z'));
}

TEST(SettingsOutputOptionsTest, HandsPriorityAndPrebufferToTheEngine) {
  const struct {
    uint8_t threadPriority;
    int32_t enginePriority;
  } cases[] = {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {200, 3}};
  for (const auto& c : cases) {
    // A new engine for every case keeps options set by an earlier one from satisfying the checks.
    PlayerEngine engine(std::make_unique<FileSinkDevice>(std::nullopt, 0.0));
    Settings settings;
    ApplyDefaults(settings);
    settings.threadPriority = c.threadPriority;
    // 2500 and 30 differ from the defaults 1500 and 50, so values that were not handed over would
    // show.
    settings.prebufferMs = 2500;
    settings.outputPrebufferPercent = 30;
    ASSERT_TRUE(ApplyOutputOptions(settings, engine));
    OutputOptions options;
    engine.GetOutputOptions(options);
    EXPECT_EQ(options.priorityLevel, c.enginePriority) << int{c.threadPriority};
    EXPECT_EQ(options.prebufferMs, 2500);
    EXPECT_EQ(options.outputPrebufferPercent, 30);
  }
}

}  // namespace
}  // namespace qv
