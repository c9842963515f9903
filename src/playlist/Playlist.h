#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFile.h"

namespace qv {

// The application's record of the song in the engine, which the playlist keeps consistent
// when entries move or go away.
struct PlaybackLink {
  int32_t loadedIndex = -1;  // playlist index of the song loaded in the engine; -1 when none
  int32_t loadedDurationSec = 0;
  int32_t playPositionSec = 0;
};

// What the playlist needs from the application that owns it.
class PlaylistHost {
 public:
  virtual ~PlaylistHost() = default;
  // Makes an entry current (absolute: clamped; relative: wrapped in play or shuffle order),
  // updating titles, album art and buttons.
  virtual void SelectSong(int32_t index, bool relative) = 0;
  virtual void StopPlayback() = 0;
  virtual void UpdateListButtons() = 0;
  virtual PlaybackLink& Playback() = 0;
  virtual bool ShuffleOn() const = 0;
  virtual bool RememberPosition() const = 0;
  // Extensions without dot that folders contribute, in the order they are looked for.
  virtual const std::vector<std::u16string>& SupportedExtensions() const = 0;
};

// Opens a song on the side and gives its duration in milliseconds; false when it cannot be
// opened. The playing engine is never used for this.
using SongDurationMeter = std::function<bool(const std::u16string& path, int32_t& durationMs)>;

// What adding files did.
struct AddResult {
  int32_t added = 0;
  int32_t refusedPaths = 0;  // paths too long for an entry (more than 259 units)
  bool full = false;         // stopped at kMaxPlaylistEntries
};

// The ordered list of songs the player plays, with the current entry, a shuffled order over all
// entries and a mark per entry. Insertions and removals reset every rank and mark, as the
// player's callers expect; they rebuild the shuffled order afterwards.
class Playlist {
 public:
  static constexpr int32_t kNoIndex = -1;

  Playlist(PlaylistHost& host, SongDurationMeter meter, uint32_t seed);
  Playlist(const Playlist&) = delete;
  Playlist& operator=(const Playlist&) = delete;

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const PlaylistEntry& Entry(int32_t index) const { return entries_[index]; }
  std::span<const PlaylistEntry> Entries() const { return entries_; }
  bool IsValidIndex(int32_t index) const { return index >= 0 && index < Count(); }

  // The playlist editor's selection; ignored for an index outside the list.
  void SetMarked(int32_t index, bool marked);

  // Returns the new entry's index, or kNoIndex when the path does not fit an entry or the
  // playlist is full.
  int32_t AppendFile(std::u16string_view path);
  // Appends every file matching a wildcard pattern (folder and name pattern), in name order.
  AddResult AddMatching(std::u16string_view pattern);
  // Appends the folder's files of every supported extension as one run sorted by path; hidden
  // files (names starting with '.') are left out.
  AddResult AddFolder(std::u16string_view folder);
  // AddFolder, then every subfolder depth first in name order, hidden ones left out. A folder
  // reached again through a link is skipped.
  AddResult AddFolderRecursive(std::u16string_view folder);
  // Appends paths in order until the playlist is full; paths that do not fit an entry are
  // refused and counted.
  AddResult AppendPaths(std::span<const std::u16string> paths);
  // How many more entries the playlist can take.
  size_t Room() const;

  // Sorts [first, end) by path, A to Z without case; the range is clipped to the list.
  void SortRange(int32_t first, int32_t end);
  // The first entry whose path equals path without regard to A-Z case; 0 when there is none.
  int32_t FindEntry(std::u16string_view path) const;
  void SwapEntries(int32_t a, int32_t b);
  // Moves from next to to (in front of it with before set); returns the moved entry's new
  // index, or kNoIndex when nothing moved.
  int32_t MoveEntry(int32_t from, int32_t to, bool before);
  void DeleteMarked();
  void ClearMarks();
  void ClearPlaylist();
  // Draws a new shuffled order in which the current entry comes first.
  void RebuildShuffle();
  void Seed(uint32_t seed) { random_.seed(seed); }
  // Sets the link's loadedDurationSec from the current entry, 0 when it cannot be opened.
  void MeasureLoadedSong();

  // The part of SelectSong that moves the current entry: absolute indexes are clamped,
  // relative steps wrap in play order, or in shuffle order with shuffle on (where the current
  // entry stays when no entry holds the new rank, as after an insertion). Does nothing on an
  // empty list.
  void MoveCurrent(int32_t index, bool relative, bool shuffle);
  // The entry that MoveCurrent(step, true, shuffle) would make current, without moving;
  // kNoIndex on an empty list.
  int32_t StepFromCurrent(int32_t step, bool shuffle) const;

  // Replaces the playlist with the file's content; on a missing, unreadable or broken file the
  // playlist stays empty and the result says which it was (false as a bool).
  PlaylistReadResult LoadPlaylist(const std::u16string& path);
  // The resume record is written when resume is set and loadedIndex fits its 16-bit field.
  bool SavePlaylist(const std::u16string& path, bool resume, int32_t loadedIndex,
                    int32_t positionSec) const;

  std::u16string albumArtPath;  // picture of the current entry; empty when none
  int32_t currentIndex = 0;
  int32_t shufflePosition = 0;  // shuffleRank of the current entry while shuffle is on

 private:
  // The songs of a folder walk, appended.
  AddResult AddWalked(std::u16string_view folder, bool recursive);
  void ResetRanksAndMarks();
  bool Append(std::u16string path, AddResult& result);
  void ForgetLoadedSong();
  void Empty();
  // The entry holding a shuffle rank, kNoIndex when none does.
  int32_t IndexOfRank(int32_t rank) const;

  PlaylistHost& host_;
  SongDurationMeter meter_;
  std::mt19937 random_;
  std::vector<PlaylistEntry> entries_;
  // Set while some entry may carry a rank or a mark, so that a run of appends resets them once
  // instead of once per file.
  bool ranksOrMarksSet_ = false;
};

}  // namespace qv
