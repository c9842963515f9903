// preset.eql: the presets as stored, files the player did not write, and damaged files.

#include "screens/EqualizerPresets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/RiffBuilder.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// preset.eql images written field by field, independent of the program's encoder.
struct PresetBytes {
  std::vector<uint8_t> bytes;

  // Writes the low byte first, so 0xFFFF becomes FF FF and 2 becomes 02 00. Returning *this lets a
  // whole file be chained in one expression.
  PresetBytes& U16(uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  // The length written ahead of the text counts 16-bit units, not bytes, and no terminator
  // follows: Rock is 04 00 and then eight bytes.
  PresetBytes& Name(std::u16string_view name) {
    U16(static_cast<uint16_t>(name.size()));
    for (char16_t unit : name) {
      U16(static_cast<uint16_t>(unit));
    }
    return *this;
  }
  // The preamplifier first, then ten bands rising from first by step.
  PresetBytes& Levels(uint8_t preamp, uint8_t first, uint8_t step = 1) {
    // Eleven bytes in all: Levels(20, 10) gives 20 and then 10 to 19. Nothing is held to 63 here,
    // so a test can store levels that are out of range.
    bytes.push_back(preamp);
    for (int i = 0; i < kEqualizerBandCount; ++i) {
      bytes.push_back(static_cast<uint8_t>(first + i * step));
    }
    return *this;
  }
};

// Takes the same arguments as PresetBytes::Levels and applies the same rise, so a file and its
// expected preset can be written with matching numbers. It does not clamp, so a test of clamping
// must pass the held values itself.
EqualizerPreset Preset(std::u16string name, int preamp, int first, int step = 1) {
  EqualizerPreset preset;
  preset.name = std::move(name);
  preset.preamp = preamp;
  for (int i = 0; i < kEqualizerBandCount; ++i) {
    preset.bands[static_cast<size_t>(i)] = first + i * step;
  }
  return preset;
}

TEST(EqualizerPresetsTest, FileAsThePlayerWritesItDecodesInOrder) {
  const PresetBytes file =
      PresetBytes().U16(2).Name(u"Rock").Levels(20, 10).Name(u"Klassik").Levels(31, 40, 2);
  std::vector<EqualizerPreset> presets;
  ASSERT_TRUE(DecodePresets(file.bytes, presets));
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0], Preset(u"Rock", 20, 10));
  EXPECT_EQ(presets[1], Preset(u"Klassik", 31, 40, 2));

  std::vector<uint8_t> encoded;
  // Encoding the decoded presets must give back the hand-written bytes exactly, which ties the
  // encoder to the layout and not just to its own decoder.
  ASSERT_TRUE(EncodePresets(presets, encoded));
  EXPECT_EQ(encoded, file.bytes);
}

TEST(EqualizerPresetsTest, FilesOfOtherWritersAreHeldToWhatThePlayerKeeps) {
  struct Case {
    const char* name;
    PresetBytes file;
    EqualizerPreset expected;
  };
  // The view over Pop and Junk needs its explicit length of 8 (3 + 1 + 4), since a plain literal
  // would end at the zero unit and the case would test nothing.
  const Case cases[] = {
      {"name of 40 units is cut at 29",
       PresetBytes().U16(1).Name(std::u16string(40, u'n')).Levels(1, 2),
       Preset(std::u16string(29, u'n'), 1, 2)},
      {"a zero unit ends the name",
       PresetBytes().U16(1).Name(std::u16string_view(u"Pop\0Junk", 8)).Levels(1, 2),
       Preset(u"Pop", 1, 2)},
      {"levels above 63 are held at 63", PresetBytes().U16(1).Name(u"Loud").Levels(200, 64, 0),
       Preset(u"Loud", 63, 63, 0)},
      {"empty name", PresetBytes().U16(1).Name(u"").Levels(0, 0, 0), Preset(u"", 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EqualizerPreset> presets;
    // The levels lie behind all the stored units. A decoder that read only the 29 units it keeps
    // out of 40 would take the rest of the name for levels and fail the comparison below.
    ASSERT_TRUE(DecodePresets(c.file.bytes, presets));
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0], c.expected);
  }
}

TEST(EqualizerPresetsTest, DamagedFilesKeepThePresetsBeforeTheDamage) {
  const PresetBytes two = PresetBytes().U16(2).Name(u"One").Levels(1, 1).Name(u"Two").Levels(2, 2);
  PresetBytes countBeyond = PresetBytes().U16(9).Name(u"One").Levels(1, 1);
  // The second name claims 20 units but only one, the T, follows.
  PresetBytes cutInName = PresetBytes().U16(2).Name(u"One").Levels(1, 1).U16(20).U16('T');
  PresetBytes cutInLevels = two;
  // The second preset keeps 8 of its 11 level bytes, so its name is complete and only the levels
  // fall short.
  cutInLevels.bytes.resize(two.bytes.size() - 3);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t kept;
  };
  const Case cases[] = {
      {"empty file", {}, 0},
      {"half a count", {0x02}, 0},
      {"count beyond the data", countBeyond.bytes, 1},
      {"name longer than the data", cutInName.bytes, 1},
      {"file ends inside the levels", cutInLevels.bytes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale entry shows that decoding clears the vector even when it fails: the first two
    // cases must end with none.
    std::vector<EqualizerPreset> presets = {Preset(u"stale", 1, 1)};
    EXPECT_FALSE(DecodePresets(c.bytes, presets));
    ASSERT_EQ(presets.size(), c.kept);
    if (c.kept == 1) {
      EXPECT_EQ(presets[0], Preset(u"One", 1, 1));
    }
  }
}

TEST(EqualizerPresetsTest, EncodingRefusesWhatTheFileCannotHold) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  // One unit more than the 29 that decoding keeps, so the name is refused and not silently
  // shortened.
  EXPECT_FALSE(EncodePresets({Preset(std::u16string(30, u'x'), 1, 1)}, bytes));
  std::vector<EqualizerPreset> tooMany(kMaxPresetCount + 1, Preset(u"p", 1, 1));
  EXPECT_FALSE(EncodePresets(tooMany, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));  // untouched
  // Back to exactly kMaxPresetCount, the largest count that the leading 16-bit field can express.
  tooMany.pop_back();
  ASSERT_TRUE(EncodePresets(tooMany, bytes));
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xFFFF);
}

TEST(EqualizerPresetsTest, FileIsReplacedWholeOrNotAtAll) {
  TempFolder folder;
  const std::u16string path = FromUtf8(folder.Path("preset.eql").string());
  std::vector<EqualizerPreset> presets;
  EXPECT_FALSE(ReadPresetFile(path, presets));  // missing: no presets
  EXPECT_TRUE(presets.empty());

  const std::vector<EqualizerPreset> good = {Preset(u"A", 5, 6), Preset(u"B", 7, 8)};
  ASSERT_TRUE(WritePresetFile(path, good));
  ASSERT_TRUE(ReadPresetFile(path, presets));
  EXPECT_EQ(presets, good);

  // What cannot be stored leaves the good file as it was.
  std::vector<uint8_t> before;
  ASSERT_TRUE(ReadFileBytes(path, before));
  // Comparing the bytes before and after shows that a refused write does not even truncate the
  // existing file.
  EXPECT_FALSE(WritePresetFile(path, {Preset(std::u16string(31, u'x'), 1, 1)}));
  std::vector<uint8_t> after;
  ASSERT_TRUE(ReadFileBytes(path, after));
  EXPECT_EQ(after, before);
  // A folder that does not exist: nothing is written, nothing is left behind.
  EXPECT_FALSE(WritePresetFile(FromUtf8(folder.Path("gone/preset.eql").string()), good));
  EXPECT_FALSE(fs::exists(folder.Path("gone")));
}

TEST(EqualizerPresetsTest, OversizedFileIsNoPresetFile) {
  TempFolder folder;
  const fs::path file = folder.Path("preset.eql");
  // A good preset, then a claimed count far beyond it and megabytes of junk.
  PresetBytes bytes = PresetBytes().U16(0xFFFF).Name(u"Big").Levels(3, 4);
  // Growing the vector keeps the good preset at the front and fills up with 0xEE to one byte over
  // the limit.
  bytes.bytes.resize(kMaxPresetFileBytes + 1, 0xEE);
  WriteFileBytes(file, bytes.bytes);
  std::vector<EqualizerPreset> presets = {Preset(u"stale", 1, 1)};
  EXPECT_FALSE(ReadPresetFile(FromUtf8(file.string()), presets));
  EXPECT_TRUE(presets.empty());
  // One byte less is within the limit: the good preset is read.
  fs::resize_file(file, kMaxPresetFileBytes);
  // Still false, because junk read as a name length is 0xEEEE, or 61166 units, and the claimed
  // 65535 presets cannot all be there.
  EXPECT_FALSE(ReadPresetFile(FromUtf8(file.string()), presets));
  ASSERT_FALSE(presets.empty());
  EXPECT_EQ(presets[0], Preset(u"Big", 3, 4));
}

}  // namespace
}  // namespace qv
