#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/EngineTypes.h"
#include "audio/Equalizer.h"

namespace qv {

// A named set of equalizer levels. It does not hold the on/off state: applying a preset
// always switches the equalizer on.
struct EqualizerPreset {
  static constexpr size_t kMaxNameUnits = 29;  // the terminator makes 30

  std::u16string name;
  int32_t preamp = kEqualizerNeutralLevel;
  std::array<int32_t, kEqualizerBandCount> bands{};

  bool operator==(const EqualizerPreset&) const = default;
};

// preset.eql, little-endian: a uint16 count, then per preset a uint16 name length in UTF-16
// units, the name without terminator, the preamplifier byte and ten band bytes.
constexpr size_t kMaxPresetCount = 0xFFFF;
// No preset file is larger: the most presets the count can name, with names of the length
// the player writes, take about 4.6 MB.
constexpr size_t kMaxPresetFileBytes = 8u << 20;

// The presets of a file image, in file order. Names are cut at a zero unit and at 29 units,
// levels held to 0..63. False when the data ends before the count is reached or inside a
// preset; presets holds the complete ones read before that.
bool DecodePresets(std::span<const uint8_t> bytes, std::vector<EqualizerPreset>& presets);
// The file image of presets. False when there are more presets than the count can hold or
// a name is longer than 29 units.
bool EncodePresets(const std::vector<EqualizerPreset>& presets, std::vector<uint8_t>& bytes);

// Reads preset.eql. A missing, unreadable or oversized file gives no presets; a damaged one
// the presets before the damage. False in all these cases.
bool ReadPresetFile(const std::u16string& path, std::vector<EqualizerPreset>& presets);
// Replaces preset.eql atomically; on failure the old file stays as it was.
bool WritePresetFile(const std::u16string& path, const std::vector<EqualizerPreset>& presets);

}  // namespace qv
