#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "playlist/PlaylistEntry.h"

namespace qv {

// playlist.qpl, little-endian without padding: "QPLX", count (16), current index (16), resume
// flag (8), with the flag set the loaded index (16) and position in seconds (signed 32), then
// per entry its path length in units (16, 1 to 259) and the path without terminator.
struct PlaylistFileHeader {
  uint16_t currentIndex = 0;
  bool resume = false;  // the loaded song and its position follow
  uint16_t loadedIndex = 0;
  int32_t positionSec = 0;
};

// Larger than any valid file: the header with resume fields and 65535 paths of 259 units.
constexpr size_t kMaxPlaylistFileBytes =
    15 + static_cast<size_t>(kMaxPlaylistEntries) * (2 + 2 * kMaxEntryPathUnits);

// Fails, leaving bytes empty, for more than kMaxPlaylistEntries entries or a path that does
// not fit its length field: nothing is ever cut.
bool EncodePlaylistFile(const PlaylistFileHeader& header, std::span<const PlaylistEntry> entries,
                        std::vector<uint8_t>& bytes);

// Fails on a bad magic, a path length of 0 or above 259, a path that holds a zero unit or runs
// past the end of the data. Header fields after the magic that the data does not reach read
// as 0, and a count of 0 ends the file. Entries come with rank 0 and no mark.
bool DecodePlaylistFile(std::span<const uint8_t> bytes, PlaylistFileHeader& header,
                        std::vector<PlaylistEntry>& entries);

// How reading a playlist file went. Only a file that was read and found invalid is broken;
// one that could not be read (no permission, an I/O error) is not, and must be left alone.
enum class PlaylistReadStatus { kRead, kMissing, kUnreadable, kBroken };

struct PlaylistReadResult {
  PlaylistReadStatus status = PlaylistReadStatus::kBroken;
  int error = 0;  // errno of a file that could not be read
  explicit operator bool() const { return status == PlaylistReadStatus::kRead; }
};

// The whole round trip through a file. Writing is atomic: a temporary file beside the target,
// then a rename.
PlaylistReadResult ReadPlaylistFile(const std::u16string& path, PlaylistFileHeader& header,
                                    std::vector<PlaylistEntry>& entries);
bool WritePlaylistFile(const std::u16string& path, const PlaylistFileHeader& header,
                       std::span<const PlaylistEntry> entries);

}  // namespace qv
