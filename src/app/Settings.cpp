/*
 * Turns the settings record into a fixed little-endian byte image and back, and keeps that image
 * in a file behind a version word. One table of 32-bit fields and one of flag bytes drive
 * encoding, decoding and clamping alike, while the equalizer, the strings and the padding are
 * handled by hand. Loading lays the file's bytes over an image of the current record, decodes the
 * result and then clamps it, so the record must hold meaningful values beforehand;
 * LoadSettingsOrDefaults sees to that. ApplyOutputOptions passes three of the settings on to the
 * engine.
 */
#include "app/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/PlayerEngine.h"
#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Offsets inside the stored record (the file adds the 4-byte version word in front).
namespace offset {
constexpr size_t kLeftSoftkeyAction = 0x000;
// Twelve 32-bit values: 0x034 - 0x004 is 48 bytes, for the on/off switch, the preamp and the ten
// bands.
constexpr size_t kEqualizer = 0x004;
constexpr size_t kShakeSensitivity = 0x034;
constexpr size_t kShakeTriggerPoint = 0x038;
constexpr size_t kThreadPriority = 0x03C;
constexpr size_t kShakeCommand = 0x03D;
// Two bytes that bring the next 32-bit field to 0x040, a multiple of four.
constexpr size_t kPadding3E = 0x03E;
constexpr size_t kPrebufferMs = 0x040;
constexpr size_t kOutputPrebufferPercent = 0x044;
constexpr size_t kSleepAction = 0x048;
constexpr size_t kVolumePercent = 0x04C;
constexpr size_t kOpenActionNotRunning = 0x050;
constexpr size_t kOpenActionRunning = 0x054;
constexpr size_t kKineticRefreshMs = 0x058;
constexpr size_t kKineticInitialSpeed = 0x05C;
constexpr size_t kKineticDeceleration = 0x060;
constexpr size_t kKineticMinimalGesture = 0x064;
constexpr size_t kBrowserTapAction = 0x068;
constexpr size_t kFirstFlag = 0x06C;  // shakeEnabled .. showAlbumArt, one byte each
constexpr size_t kPadding7D = 0x07D;
// The strings follow each other without gaps: 260 units of 2 bytes are 0x208, and 0x07E + 0x208 =
// 0x286. Changing a unit count in the header moves every offset after it.
constexpr size_t kBrowserFolder = 0x07E;
constexpr size_t kSkinFile = 0x286;
constexpr size_t kLanguageFile = 0x34E;
constexpr size_t kPadding416 = 0x416;
}  // namespace offset

constexpr int32_t kDefaultShakeSensitivity = 50;
constexpr int32_t kDefaultShakeTriggerPoint = 5000;
constexpr uint8_t kThreadPriorityNormal = 2;
constexpr uint8_t kShakeCommandNextSong = 2;
constexpr int32_t kDefaultPrebufferMs = 1500;
constexpr int32_t kDefaultOutputPrebufferPercent = 50;
constexpr int32_t kFullVolumePercent = 100;
constexpr int32_t kOpenActionFolderPlaylist = 2;
constexpr int32_t kOpenActionAppend = 0;
constexpr int32_t kDefaultKineticRefreshMs = 33;
constexpr int32_t kDefaultKineticInitialSpeed = 50;
constexpr int32_t kDefaultKineticDeceleration = 15;
constexpr int32_t kDefaultKineticMinimalGesture = 20;
constexpr int32_t kBrowserTapPlayFolder = 2;
constexpr std::u16string_view kDefaultBrowserFolder = u"/";
constexpr std::u16string_view kDefaultSkinFile = u"default-240-320.sk2";

// Engine priority per threadPriority choice, Low to High.
constexpr std::array<int32_t, 5> kEnginePriorities = {5, 4, 3, 2, 1};

// The one-byte flags from offset::kFirstFlag on, in stored order.
constexpr std::array kFlagFields = {
    &Settings::shakeEnabled,
    &Settings::autoOrientation,
    &Settings::shakeBeep,
    &Settings::playOnStart,
    &Settings::readId3Tags,
    &Settings::lockKeysInStandby,
    &Settings::prevNextChangeSong,
    &Settings::forceClearType,
    &Settings::kineticScrolling,
    &Settings::lowQualityWhileScrolling,
    &Settings::recursiveSearch,
    &Settings::shuffle,
    &Settings::repeat,
    &Settings::rememberPosition,
    &Settings::publishSongInfo,
    &Settings::useSystemVolume,
    &Settings::showAlbumArt,
};
// Seventeen flags from 0x06C end exactly at 0x07D. Adding or dropping one stops the build here,
// but swapping two does not and would exchange their stored meaning.
static_assert(offset::kFirstFlag + kFlagFields.size() == offset::kPadding7D);

// The signed 32-bit fields other than the equalizer, with their offsets and the ranges they
// are held to when read.
struct Int32Field {
  // Counted from the start of the record; in the file the field lies 4 bytes further on.
  size_t at;
  int32_t Settings::*field;
  SettingRange range;
};
// The count must equal the number of rows. A row too few would still compile and leave a zeroed
// entry with a null member pointer, which the loops below would then use.
constexpr std::array<Int32Field, 14> kInt32Fields = {{
    {offset::kLeftSoftkeyAction, &Settings::leftSoftkeyAction, kLeftSoftkeyActionRange},
    {offset::kShakeSensitivity, &Settings::shakeSensitivity, kShakeSensitivityRange},
    {offset::kShakeTriggerPoint, &Settings::shakeTriggerPoint, kShakeTriggerPointRange},
    {offset::kPrebufferMs, &Settings::prebufferMs, kPrebufferMsRange},
    {offset::kOutputPrebufferPercent, &Settings::outputPrebufferPercent,
     kOutputPrebufferPercentRange},
    {offset::kSleepAction, &Settings::sleepAction, kSleepActionRange},
    {offset::kVolumePercent, &Settings::volumePercent, kVolumePercentRange},
    {offset::kOpenActionNotRunning, &Settings::openActionNotRunning, kOpenActionRange},
    {offset::kOpenActionRunning, &Settings::openActionRunning, kOpenActionRange},
    {offset::kKineticRefreshMs, &Settings::kineticRefreshMs, kKineticRefreshMsRange},
    {offset::kKineticInitialSpeed, &Settings::kineticInitialSpeed, kKineticInitialSpeedRange},
    {offset::kKineticDeceleration, &Settings::kineticDeceleration, kKineticDecelerationRange},
    {offset::kKineticMinimalGesture, &Settings::kineticMinimalGesture, kKineticMinimalGestureRange},
    {offset::kBrowserTapAction, &Settings::browserTapAction, kBrowserTapActionRange},
}};

// The narrowing cast loses nothing because the ranges passed here lie within 0..4.
uint8_t ClampByte(uint8_t value, SettingRange range) {
  return static_cast<uint8_t>(range.Clamp(value));
}

// Writes the whole field, including what follows the terminator, so leftover units survive a load
// and a save. The output needs two bytes per unit.
void PutUnits(uint8_t* out, std::span<const char16_t> units) {
  for (size_t i = 0; i < units.size(); ++i) {
    WriteLe16(out + 2 * i, units[i]);
  }
}

// Adds no terminator: a stored field filled to its last unit stays unterminated, which FieldText
// allows for.
void GetUnits(const uint8_t* in, std::span<char16_t> units) {
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(ReadLe16(in + 2 * i));
  }
}

void PutBytes(uint8_t* out, std::span<const uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), out);
}

// The destination's size decides how much is read, so the input must hold at least that many
// bytes.
void GetBytes(const uint8_t* in, std::span<uint8_t> bytes) {
  std::copy(in, in + bytes.size(), bytes.begin());
}

}  // namespace

std::u16string FieldText(std::span<const char16_t> field) {
  const auto end = std::find(field.begin(), field.end(), u'\0');
  return std::u16string(field.begin(), end);
}

bool SetFieldText(std::span<char16_t> field, std::u16string_view text) {
  // Equality is refused too, to keep a unit for the terminator: a 100-unit field takes at most 99
  // units of text. A zero inside the text would make FieldText return only the part before it.
  if (text.size() >= field.size() || text.find(u'\0') != std::u16string_view::npos) {
    return false;
  }
  const auto end = std::copy(text.begin(), text.end(), field.begin());
  // Besides terminating the text, this clears the remains of a longer earlier one, which would
  // otherwise be saved and would make records with the same text compare unequal.
  std::fill(end, field.end(), u'\0');
  return true;
}

void ApplyDefaults(Settings& settings) {
  // Fields not set below, such as shuffle, repeat and the padding, get their zero from here.
  settings = Settings{};
  settings.leftSoftkeyAction = 0;
  settings.equalizer.fill(kEqualizerNeutralLevel);
  // Must follow the fill, which has just put the neutral level into the switch's element as well.
  settings.equalizer[kEqualizerEnabledIndex] = 0;
  settings.shakeSensitivity = kDefaultShakeSensitivity;
  settings.shakeTriggerPoint = kDefaultShakeTriggerPoint;
  settings.threadPriority = kThreadPriorityNormal;
  settings.shakeCommand = kShakeCommandNextSong;
  settings.prebufferMs = kDefaultPrebufferMs;
  settings.outputPrebufferPercent = kDefaultOutputPrebufferPercent;
  settings.sleepAction = kSleepActionCloseApplication;
  settings.volumePercent = kFullVolumePercent;
  settings.openActionNotRunning = kOpenActionFolderPlaylist;
  settings.openActionRunning = kOpenActionAppend;
  settings.kineticRefreshMs = kDefaultKineticRefreshMs;
  settings.kineticInitialSpeed = kDefaultKineticInitialSpeed;
  settings.kineticDeceleration = kDefaultKineticDeceleration;
  settings.kineticMinimalGesture = kDefaultKineticMinimalGesture;
  settings.browserTapAction = kBrowserTapPlayFolder;
  settings.readId3Tags = 1;
  settings.kineticScrolling = 1;
  settings.lowQualityWhileScrolling = 1;
  settings.publishSongInfo = 1;
  settings.showAlbumArt = 1;
  // The results can be ignored: both constants fit their fields and hold no zero unit.
  SetFieldText(settings.browserFolder, kDefaultBrowserFolder);
  SetFieldText(settings.skinFile, kDefaultSkinFile);
  settings.languageFile.fill(u'\0');
  settings.usingDefaults = 1;
}

// The fields cover all 1048 bytes without a gap, so the image needs no clearing first. Values are
// written as they stand, without clamping.
void EncodeSettings(const Settings& settings, std::span<uint8_t, kSettingsRecordBytes> image) {
  uint8_t* out = image.data();
  for (const Int32Field& f : kInt32Fields) {
    // The cast keeps the bit pattern, so -1 is stored as four 0xFF bytes and DecodeSettings reads
    // it back as -1.
    WriteLe32(out + f.at, static_cast<uint32_t>(settings.*f.field));
  }
  for (size_t i = 0; i < settings.equalizer.size(); ++i) {
    WriteLe32(out + offset::kEqualizer + 4 * i, static_cast<uint32_t>(settings.equalizer[i]));
  }
  out[offset::kThreadPriority] = settings.threadPriority;
  out[offset::kShakeCommand] = settings.shakeCommand;
  PutBytes(out + offset::kPadding3E, settings.padding3E);
  for (size_t i = 0; i < kFlagFields.size(); ++i) {
    out[offset::kFirstFlag + i] = settings.*kFlagFields[i];
  }
  out[offset::kPadding7D] = settings.padding7D;
  PutUnits(out + offset::kBrowserFolder, settings.browserFolder);
  PutUnits(out + offset::kSkinFile, settings.skinFile);
  PutUnits(out + offset::kLanguageFile, settings.languageFile);
  PutBytes(out + offset::kPadding416, settings.padding416);
}

// Takes over whatever the bytes say; holding the values to their ranges is the caller's step.
// usingDefaults has no place in the image and keeps its value.
void DecodeSettings(std::span<const uint8_t, kSettingsRecordBytes> image, Settings& settings) {
  const uint8_t* in = image.data();
  for (const Int32Field& f : kInt32Fields) {
    settings.*f.field = static_cast<int32_t>(ReadLe32(in + f.at));
  }
  for (size_t i = 0; i < settings.equalizer.size(); ++i) {
    settings.equalizer[i] = static_cast<int32_t>(ReadLe32(in + offset::kEqualizer + 4 * i));
  }
  settings.threadPriority = in[offset::kThreadPriority];
  settings.shakeCommand = in[offset::kShakeCommand];
  GetBytes(in + offset::kPadding3E, settings.padding3E);
  for (size_t i = 0; i < kFlagFields.size(); ++i) {
    settings.*kFlagFields[i] = in[offset::kFirstFlag + i];
  }
  settings.padding7D = in[offset::kPadding7D];
  GetUnits(in + offset::kBrowserFolder, settings.browserFolder);
  GetUnits(in + offset::kSkinFile, settings.skinFile);
  GetUnits(in + offset::kLanguageFile, settings.languageFile);
  GetBytes(in + offset::kPadding416, settings.padding416);
}

void ClampToRanges(Settings& settings) {
  for (const Int32Field& f : kInt32Fields) {
    settings.*f.field = f.range.Clamp(settings.*f.field);
  }
  settings.equalizer[kEqualizerEnabledIndex] =
      kEqualizerEnabledRange.Clamp(settings.equalizer[kEqualizerEnabledIndex]);
  // The elements after the switch are levels with a wider range: a stored 200 becomes 63, while
  // the switch itself is held to 0 or 1.
  for (size_t i = kEqualizerEnabledIndex + 1; i < settings.equalizer.size(); ++i) {
    settings.equalizer[i] = kEqualizerLevelRange.Clamp(settings.equalizer[i]);
  }
  settings.threadPriority = ClampByte(settings.threadPriority, kThreadPriorityRange);
  settings.shakeCommand = ClampByte(settings.shakeCommand, kShakeCommandRange);
  for (uint8_t Settings::*flag : kFlagFields) {
    // A flag byte other than 0 becomes 1, so a stored 255 counts as on.
    settings.*flag = ClampByte(settings.*flag, kFlagRange);
  }
}

bool LoadSettings(Settings& settings, const std::u16string& path) {
  std::vector<uint8_t> file;
  // The size check has to come before the version word is read, since that takes four bytes. The
  // size limit given to the read matters as well: the copy below has no bound of its own, and the
  // image has room for just 1048 bytes after the version word. The record is not touched until all
  // three tests have passed.
  if (!ReadFileBytes(path, file, kSettingsFileBytes) || file.size() < kSettingsVersionBytes ||
      ReadLe32(file.data()) != kSettingsVersion) {
    return false;
  }
  // The bytes read replace the record's own image from the start; a short file leaves the
  // rest of the record as it was.
  std::array<uint8_t, kSettingsRecordBytes> image{};
  EncodeSettings(settings, image);
  // A 12-byte file brings 8 record bytes, which replace leftSoftkeyAction and the first equalizer
  // value. A file that ends inside a number replaces only its low bytes, and the clamping below
  // holds the mixed value to its range.
  std::copy(file.begin() + kSettingsVersionBytes, file.end(), image.begin());
  DecodeSettings(image, settings);
  ClampToRanges(settings);
  settings.usingDefaults = 0;
  return true;
}

bool LoadSettingsOrDefaults(Settings& settings, const std::u16string& path) {
  // Defaults go in first, so that a failed load leaves a complete record with usingDefaults still
  // 1, and a short file is filled up with defaults.
  ApplyDefaults(settings);
  return LoadSettings(settings, path);
}

// The file is written at its full 1052 bytes even if a shorter one was loaded.
bool SaveSettings(const Settings& settings, const std::u16string& path) {
  std::array<uint8_t, kSettingsFileBytes> file{};
  WriteLe32(file.data(), kSettingsVersion);
  EncodeSettings(settings, std::span<uint8_t, kSettingsRecordBytes>(
                               file.data() + kSettingsVersionBytes, kSettingsRecordBytes));
  return WriteFileAtomically(path, file);
}

int32_t EnginePriorityFor(uint8_t threadPriority) {
  // The table has five entries, so a choice of 9 would index past its end; it takes entry 2
  // instead and gives 3. A record from LoadSettings is already held to 0..4 and does not reach
  // this fallback.
  const size_t choice =
      threadPriority < kEnginePriorities.size() ? threadPriority : kThreadPriorityNormal;
  return kEnginePriorities[choice];
}

bool ApplyOutputOptions(const Settings& settings, PlayerEngine& engine) {
  OutputOptions options;
  // Read first so that options not set below go back to the engine with the values it already had.
  engine.GetOutputOptions(options);
  options.priorityLevel = EnginePriorityFor(settings.threadPriority);
  options.prebufferMs = settings.prebufferMs;
  options.outputPrebufferPercent = settings.outputPrebufferPercent;
  return engine.SetOutputOptions(options);
}

}  // namespace qv
