#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The longest path an entry holds: 260 UTF-16 units with the terminator.
constexpr size_t kMaxEntryPathUnits = 259;
// The file counts entries and indexes them in 16 bits.
constexpr int32_t kMaxPlaylistEntries = 65535;

struct PlaylistEntry {
  std::u16string path;
  int32_t shuffleRank = 0;  // position in the shuffled order; -1 only while one is drawn
  uint8_t marked = 0;       // failed to open, or selected in the playlist editor
};

// True for a path an entry and the playlist file can hold: 1 to 259 units, no zero unit.
inline bool FitsEntry(std::u16string_view path) {
  return !path.empty() && path.size() <= kMaxEntryPathUnits &&
         path.find(u'\0') == std::u16string_view::npos;
}

}  // namespace qv
