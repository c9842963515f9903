#pragma once

#include <string>
#include <string_view>

#include "audio/ReplayGain.h"

namespace qv {

class RegistryStore;

// The player's own key in the registry store.
inline constexpr std::u16string_view kPlayerKey = u"\\Software\\Quorvane\\";

// The listening settings that config.dat has no room for, kept in the registry store under
// the player's key "\Software\Quorvane\": "ReplayGainMode" (0 off, 1 track, 2 album),
// "ReplayGainPreamp" (dB, -15 to 15) and "ReplayGainClipping" (1 prevents clipping), and
// "OutputDevice", the name of the audio output to play on (empty or missing: the default).

// What the store holds; defaults (off, 0 dB, clipping prevented) for values that are missing
// or out of range.
ReplayGainSettings LoadReplayGainSettings(RegistryStore& registry);
// Writes the three values; false when the store cannot be written.
bool SaveReplayGainSettings(RegistryStore& registry, const ReplayGainSettings& settings);

std::string LoadOutputDevice(RegistryStore& registry);
bool SaveOutputDevice(RegistryStore& registry, const std::string& name);

}  // namespace qv
