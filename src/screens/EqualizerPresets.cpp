/*
 * Converts equalizer presets between memory and their byte image, and moves that image to and from
 * a file. Reading is lenient: long names are cut, high levels are held to the maximum, and presets
 * completed before damaged data are kept. Writing is strict about counts and name lengths, since
 * one bad name refuses the whole list.
 */
#include "screens/EqualizerPresets.h"

#include <algorithm>

#include "audio/ByteOrder.h"
#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"

namespace qv {
namespace {

constexpr size_t kLevelBytes = 1 + kEqualizerBandCount;  // preamplifier and bands

// Only the upper end needs a check because the byte is unsigned: a stored 200 becomes 63.
int32_t HeldLevel(uint8_t stored) {
  return std::min<int32_t>(stored, kEqualizerMaxLevel);
}

// A name as the player keeps it: up to the first zero unit, at most 29 units.
std::u16string KeptName(std::span<const uint8_t> units) {
  std::u16string name;
  for (size_t i = 0; i + 1 < units.size() && name.size() < EqualizerPreset::kMaxNameUnits; i += 2) {
    const char16_t unit = static_cast<char16_t>(ReadLe16(units.data() + i));
    if (unit == 0) {
      break;
    }
    name.push_back(unit);
  }
  return name;
}

uint8_t StoredLevel(int32_t level) {
  return static_cast<uint8_t>(std::clamp<int32_t>(level, kEqualizerMinLevel, kEqualizerMaxLevel));
}

}  // namespace

bool DecodePresets(std::span<const uint8_t> bytes, std::vector<EqualizerPreset>& presets) {
  presets.clear();
  if (bytes.size() < 2) {
    return false;
  }
  const size_t count = ReadLe16(bytes.data());
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 2) {
      return false;
    }
    const size_t nameBytes = 2u * ReadLe16(bytes.data() + at);
    at += 2;
    // The read position never passes the end, so the subtraction cannot wrap. The name and all
    // level bytes are checked together, which lets the reads below go without checks of their own.
    if (bytes.size() - at < nameBytes + kLevelBytes) {
      return false;
    }
    EqualizerPreset preset;
    preset.name = KeptName(bytes.subspan(at, nameBytes));
    // Steps over the stored length, not the kept one: a name of 40 units is cut to 29, but its
    // levels still start 80 bytes on.
    at += nameBytes;
    preset.preamp = HeldLevel(bytes[at++]);
    for (int32_t& band : preset.bands) {
      band = HeldLevel(bytes[at++]);
    }
    presets.push_back(std::move(preset));
  }
  return true;
}

bool EncodePresets(const std::vector<EqualizerPreset>& presets, std::vector<uint8_t>& bytes) {
  if (presets.size() > kMaxPresetCount) {
    return false;
  }
  // Built apart from the result, so a refusal halfway leaves the caller's bytes unchanged.
  std::vector<uint8_t> out;
  AppendLe16(out, static_cast<uint16_t>(presets.size()));
  for (const EqualizerPreset& preset : presets) {
    if (preset.name.size() > EqualizerPreset::kMaxNameUnits) {
      return false;
    }
    AppendLe16(out, static_cast<uint16_t>(preset.name.size()));
    for (char16_t unit : preset.name) {
      AppendLe16(out, static_cast<uint16_t>(unit));
    }
    out.push_back(StoredLevel(preset.preamp));
    for (int32_t band : preset.bands) {
      out.push_back(StoredLevel(band));
    }
  }
  bytes = std::move(out);
  return true;
}

bool ReadPresetFile(const std::u16string& path, std::vector<EqualizerPreset>& presets) {
  std::vector<uint8_t> bytes;
  presets.clear();
  // The limit is passed with one byte to spare, so a file that is too large shows up as such
  // instead of passing as one of exactly the limit.
  if (!ReadFileBytes(path, bytes, kMaxPresetFileBytes + 1) || bytes.size() > kMaxPresetFileBytes) {
    return false;  // missing, unreadable, or larger than any preset file can be
  }
  return DecodePresets(bytes, presets);
}

bool WritePresetFile(const std::u16string& path, const std::vector<EqualizerPreset>& presets) {
  std::vector<uint8_t> bytes;
  // Encoding comes first, so a list that cannot be encoded never reaches the file.
  return EncodePresets(presets, bytes) && WriteFileAtomically(path, bytes);
}

}  // namespace qv
