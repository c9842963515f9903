#pragma once

#include <cstdint>

namespace qv {

// The PCM preamp: one gain in 1/256 units (256 is unity) on every sample of WAV, Ogg Vorbis
// and plug-in output.
constexpr int32_t kUnityPreampGain = 256;

// The gain for a preamp level: 256 x 10^(((level - 31) x (-20/31)) / 20), truncated.
// Level 0 gives 2560 (+20 dB), 31 gives 256, 63 gives 23; levels outside 0..63 count as the
// nearest end.
int32_t PreampGainForLevel(int32_t level);

// Scales samples in place by gain/256 with saturation: 16- or 32-bit signed little-endian
// samples, or 8-bit unsigned samples around 128. Other widths are left as they are.
void ApplyPreampGain(uint8_t* bytes, uint32_t count, int bitsPerSample, int32_t gain);

}  // namespace qv
