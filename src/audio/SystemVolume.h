#pragma once

#include <cstdint>

namespace qv {

// The system-wide output volume: the ALSA mixer's Master control of the default card. Where
// there is none, both calls fail silently (false).
// Volumes are the engine's: left level in the low half, right in the high half, 0 to 0xFFFF.
bool GetSystemVolume(uint32_t& volume);
bool SetSystemVolume(uint32_t volume);

// ALSA reports every failure on stderr by default; a machine without a sound card or mixer
// is normal here, and the player says what matters itself. Safe to call more than once.
void SilenceAlsaErrors();

}  // namespace qv
