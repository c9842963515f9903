#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The player's SongDurationMeter: opens the song in a scratch engine on the null sink, so the
// playing engine and the sound card are never disturbed, and reads its duration.
bool MeasureWithScratchEngine(const std::u16string& path, int32_t& durationMs);

}  // namespace qv
