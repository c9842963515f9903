#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audio/EngineTypes.h"

namespace qv {

class PlayerEngine;

// config.dat: the version word, then the stored part of the record.
constexpr uint32_t kSettingsVersion = 1023;
constexpr size_t kSettingsVersionBytes = 4;
constexpr size_t kSettingsRecordBytes = 1048;
constexpr size_t kSettingsFileBytes = kSettingsVersionBytes + kSettingsRecordBytes;

constexpr size_t kBrowserFolderUnits = 260;
constexpr size_t kSkinFileUnits = 100;
constexpr size_t kLanguageFileUnits = 100;

// Every user setting of the player. The fields follow the stored layout of config.dat; the
// padding bytes are kept so that saving a loaded file writes back exactly what was read.
// The three strings are zero-terminated UTF-16 inside their fixed fields.
struct Settings {
  int32_t leftSoftkeyAction = 0;
  EqualizerSettings equalizer{};
  int32_t shakeSensitivity = 0;
  int32_t shakeTriggerPoint = 0;
  uint8_t threadPriority = 0;
  uint8_t shakeCommand = 0;
  std::array<uint8_t, 2> padding3E{};
  int32_t prebufferMs = 0;
  int32_t outputPrebufferPercent = 0;
  int32_t sleepAction = 0;
  int32_t volumePercent = 0;
  int32_t openActionNotRunning = 0;
  int32_t openActionRunning = 0;
  int32_t kineticRefreshMs = 0;
  int32_t kineticInitialSpeed = 0;
  int32_t kineticDeceleration = 0;
  int32_t kineticMinimalGesture = 0;
  int32_t browserTapAction = 0;
  uint8_t shakeEnabled = 0;
  uint8_t autoOrientation = 0;
  uint8_t shakeBeep = 0;
  uint8_t playOnStart = 0;
  uint8_t readId3Tags = 0;
  uint8_t lockKeysInStandby = 0;
  uint8_t prevNextChangeSong = 0;
  uint8_t forceClearType = 0;
  uint8_t kineticScrolling = 0;
  uint8_t lowQualityWhileScrolling = 0;
  uint8_t recursiveSearch = 0;
  uint8_t shuffle = 0;
  uint8_t repeat = 0;
  uint8_t rememberPosition = 0;
  uint8_t publishSongInfo = 0;
  uint8_t useSystemVolume = 0;
  uint8_t showAlbumArt = 0;
  uint8_t padding7D = 0;
  std::array<char16_t, kBrowserFolderUnits> browserFolder{};
  std::array<char16_t, kSkinFileUnits> skinFile{};
  std::array<char16_t, kLanguageFileUnits> languageFile{};
  std::array<uint8_t, 2> padding416{};

  // Never stored: 1 when the defaults were applied, 0 after a successful load.
  uint8_t usingDefaults = 0;

  bool operator==(const Settings&) const = default;
};

// The range of a numeric setting: the dialogs offer these values, and a loaded file's values are
// held to them.
struct SettingRange {
  int32_t min;
  int32_t max;
  constexpr int32_t Clamp(int64_t value) const {
    return static_cast<int32_t>(value < min ? min : value > max ? max : value);
  }
};
constexpr SettingRange kLeftSoftkeyActionRange{0, 3};
constexpr SettingRange kEqualizerEnabledRange{0, 1};
constexpr SettingRange kEqualizerLevelRange{0, 63};  // preamp and the ten bands
constexpr SettingRange kShakeSensitivityRange{5, 100};
constexpr SettingRange kShakeTriggerPointRange{1000, 10000};
constexpr SettingRange kThreadPriorityRange{0, 4};
constexpr SettingRange kShakeCommandRange{0, 4};
constexpr SettingRange kPrebufferMsRange{1000, 5000};
constexpr SettingRange kOutputPrebufferPercentRange{0, 100};
constexpr SettingRange kSleepActionRange{0, 1};
constexpr int32_t kSleepActionCloseApplication = 1;  // else the music stops
constexpr SettingRange kVolumePercentRange{0, 100};
constexpr SettingRange kOpenActionRange{0, 2};
constexpr SettingRange kKineticRefreshMsRange{1, 500};
constexpr SettingRange kKineticInitialSpeedRange{1, 200};
constexpr SettingRange kKineticDecelerationRange{1, 200};
constexpr SettingRange kKineticMinimalGestureRange{1, 200};
constexpr SettingRange kBrowserTapActionRange{0, 3};
constexpr SettingRange kFlagRange{0, 1};

// Holds every numeric field to its range and every on/off flag to 0 or 1. The strings and the
// padding are left as they are.
void ClampToRanges(Settings& settings);

// The text of a fixed string field, up to its terminator (or the whole field without one).
std::u16string FieldText(std::span<const char16_t> field);

// Stores text with its terminator and zeroes the rest of the field. Text that does not fit
// (with the terminator) or holds a zero unit is refused and leaves the field unchanged.
bool SetFieldText(std::span<char16_t> field, std::u16string_view text);

// Gives every field its default value and sets usingDefaults.
void ApplyDefaults(Settings& settings);

// Reads config.dat over the record. Fails, leaving the record as it was, when the file cannot
// be opened or its version word is not kSettingsVersion. A short file leaves the unread tail of
// the record as it was; bytes beyond the record are ignored. Values outside their ranges, from
// a file written by hand or by another version, are held to them (ClampToRanges). Clears
// usingDefaults on success.
bool LoadSettings(Settings& settings, const std::u16string& path);

// Start-up: the defaults, with the file loaded over them when it can be. Returns whether the
// file was loaded.
bool LoadSettingsOrDefaults(Settings& settings, const std::u16string& path);

// Writes config.dat atomically. The player ignores the result; it is there for tests and tools.
bool SaveSettings(const Settings& settings, const std::u16string& path);

// The stored image of the record, field by field, little-endian.
void EncodeSettings(const Settings& settings, std::span<uint8_t, kSettingsRecordBytes> image);
void DecodeSettings(std::span<const uint8_t, kSettingsRecordBytes> image, Settings& settings);

// The engine priority for a threadPriority choice: Low (0) gives 5, High (4) gives 1. A choice
// outside 0..4 from a hand-edited file counts as Normal.
int32_t EnginePriorityFor(uint8_t threadPriority);

// Reads the engine's output options, sets the thread priority, prebuffer and output prebuffer
// from the record and hands them back. Returns what the engine answered (it refuses while a
// song plays).
bool ApplyOutputOptions(const Settings& settings, PlayerEngine& engine);

}  // namespace qv
