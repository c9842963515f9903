/*
 * Keeps the ordered song list together with the current entry, the marks and the shuffle order.
 * Additions pass through Append, which enforces the size and path limits and drops ranks and marks
 * that no longer fit the list. Edits that move or remove entries also correct the host's
 * loadedIndex and announce the current entry through SelectSong, so the same song stays loaded and
 * selected. Shuffle is stored as a rank in each entry, with shufflePosition as the rank being
 * played. Loading and saving pass the entries and a small header to the playlist file functions.
 */
#include "playlist/Playlist.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileFind.h"
#include "platform/Text.h"
#include "playlist/FolderWalk.h"
#include "playlist/PlaylistFile.h"

namespace qv {
namespace {

constexpr int32_t kMsPerSecond = 1000;

// The path with A-Z folded, as big-endian bytes: comparing such keys byte by byte orders paths
// exactly as CompareNoCase does (unit by unit, a prefix first), and a byte comparison is much
// quicker than folding on every comparison.
std::string SortKey(std::u16string_view path) {
  std::string key;
  key.reserve(2 * path.size());
  for (const char16_t unit : path) {
    const char16_t folded = FoldAsciiCase(unit);
    key.push_back(static_cast<char>(folded >> 8));
    key.push_back(static_cast<char>(folded & 0xFF));
  }
  return key;
}

// Wraps value into [0, count), as stepping past either end of the list does.
int32_t Wrap(int64_t value, int32_t count) {
  // The remainder takes the sign of value, so -1 with count 5 gives -1 and then 4. count must not
  // be zero; callers handle an empty list first. The 64-bit value keeps index plus step from
  // overflowing.
  const int64_t rest = value % count;
  return static_cast<int32_t>(rest < 0 ? rest + count : rest);
}

// Where MoveEntry puts the moved entry once it is taken out of its old place.
int32_t MoveTarget(int32_t from, int32_t to, bool before) {
  // Taking the entry out shifts later ones down by one. Moving 1 before 3 lands at 2 and after 3
  // at 3; moving 3 before 1 lands at 1 and after 1 at 2.
  if (before) {
    return to > from ? to - 1 : to;
  }
  return to > from ? to : to + 1;
}

// The new index of the entry at index after one entry moved from from to target.
int32_t IndexAfterMove(int32_t index, int32_t from, int32_t target) {
  if (index == from) {
    return target;
  }
  // Only entries between the two places shift: moving 1 to 3 turns 2 and 3 into 1 and 2, while 0
  // and 4 stay.
  if (from < target && index > from && index <= target) {
    return index - 1;
  }
  if (target < from && index >= target && index < from) {
    return index + 1;
  }
  return index;
}

}  // namespace

Playlist::Playlist(PlaylistHost& host, SongDurationMeter meter, uint32_t seed)
    : host_(host), meter_(std::move(meter)), random_(seed) {}

void Playlist::SetMarked(int32_t index, bool marked) {
  if (IsValidIndex(index)) {
    entries_[index].marked = marked ? 1 : 0;
    // Unmarking does not clear the flag, as other entries may still be marked or ranked.
    ranksOrMarksSet_ = ranksOrMarksSet_ || marked;
  }
}

void Playlist::ResetRanksAndMarks() {
  // The flag spares a pass over the whole list for every song of a long addition.
  if (!ranksOrMarksSet_) {
    return;
  }
  for (auto& entry : entries_) {
    entry.shuffleRank = 0;
    entry.marked = 0;
  }
  ranksOrMarksSet_ = false;
}

bool Playlist::Append(std::u16string path, AddResult& result) {
  if (Count() >= kMaxPlaylistEntries) {
    result.full = true;
    return false;
  }
  if (!FitsEntry(path)) {
    ++result.refusedPaths;
    return false;
  }
  // Done only once the path is accepted, so a refused one leaves marks and shuffle order alone.
  ResetRanksAndMarks();
  entries_.push_back(PlaylistEntry{std::move(path), 0, 0});
  ++result.added;
  return true;
}

int32_t Playlist::AppendFile(std::u16string_view path) {
  AddResult result;
  return Append(std::u16string(path), result) ? Count() - 1 : kNoIndex;
}

AddResult Playlist::AddMatching(std::u16string_view pattern) {
  AddResult result;
  const std::u16string folder = FolderPart(pattern);
  for (const auto& found : FindFiles(pattern)) {
    Append(folder + found.name, result);
    if (result.full) {
      break;
    }
  }
  return result;
}

AddResult Playlist::AppendPaths(std::span<const std::u16string> paths) {
  AddResult result;
  for (const auto& path : paths) {
    Append(path, result);
    // A refused path is merely counted and the next one tried, but a full list ends the loop.
    if (result.full) {
      break;
    }
  }
  return result;
}

size_t Playlist::Room() const {
  // Held at zero, since a negative count would become a huge size_t.
  return static_cast<size_t>(std::max(kMaxPlaylistEntries - Count(), 0));
}

AddResult Playlist::AddFolder(std::u16string_view folder) {
  return AddWalked(folder, false);
}

AddResult Playlist::AddFolderRecursive(std::u16string_view folder) {
  return AddWalked(folder, true);
}

AddResult Playlist::AddWalked(std::u16string_view folder, bool recursive) {
  // One path more than there is room for, so that a full playlist is reported as full.
  FolderWalk walk(folder, recursive, host_.SupportedExtensions(), Room() + 1);
  walk.Finish();
  return AppendPaths(walk.Paths());
}

void Playlist::SortRange(int32_t first, int32_t end) {
  // The range is clipped to the list, and end is exclusive. Only entries move, taking their ranks
  // and marks along; currentIndex and the host's loadedIndex keep their numbers.
  first = std::max(first, 0);
  end = std::min(end, Count());
  if (end - first < 2) {
    return;
  }
  // Sorts (key, old index) pairs, so equal paths keep their order, then moves each entry once.
  std::vector<std::pair<std::string, int32_t>> order;
  order.reserve(end - first);
  for (int32_t i = first; i < end; ++i) {
    order.emplace_back(SortKey(entries_[i].path), i);
  }
  std::sort(order.begin(), order.end());
  std::vector<PlaylistEntry> sorted;
  sorted.reserve(order.size());
  for (const auto& [key, index] : order) {
    sorted.push_back(std::move(entries_[index]));
  }
  std::move(sorted.begin(), sorted.end(), entries_.begin() + first);
}

int32_t Playlist::FindEntry(std::u16string_view path) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // Comparing lengths first is cheap and loses nothing, as CompareNoCase gives 0 only for equal
    // lengths.
    if (entries_[i].path.size() == path.size() && CompareNoCase(entries_[i].path, path) == 0) {
      return i;
    }
  }
  // A miss returns 0, just as a match on the first entry does, so the result alone does not tell
  // them apart.
  return 0;
}

void Playlist::SwapEntries(int32_t a, int32_t b) {
  if (!IsValidIndex(a) || !IsValidIndex(b)) {
    return;
  }
  std::swap(entries_[a], entries_[b]);
  PlaybackLink& link = host_.Playback();
  if (link.loadedIndex == a) {
    link.loadedIndex = b;
  } else if (link.loadedIndex == b) {
    link.loadedIndex = a;
  }
  const int32_t current = currentIndex;
  if (current == a) {
    host_.SelectSong(b, false);
  } else if (current == b) {
    host_.SelectSong(a, false);
  }
}

int32_t Playlist::MoveEntry(int32_t from, int32_t to, bool before) {
  if (from == to || !IsValidIndex(from) || !IsValidIndex(to)) {
    return kNoIndex;
  }
  const int32_t target = MoveTarget(from, to, before);
  const auto begin = entries_.begin();
  // With A B C D E, moving 1 to 3 rotates B C D into C D B, and moving 3 to 1 rotates it into D B
  // C. A move that ends where it began, such as 2 before 3, takes the second branch and rotates
  // nothing.
  if (from < target) {
    std::rotate(begin + from, begin + from + 1, begin + target + 1);
  } else {
    std::rotate(begin + target, begin + from, begin + from + 1);
  }
  PlaybackLink& link = host_.Playback();
  if (IsValidIndex(link.loadedIndex)) {
    link.loadedIndex = IndexAfterMove(link.loadedIndex, from, target);
  }
  host_.SelectSong(IndexAfterMove(currentIndex, from, target), false);
  return target;
}

void Playlist::DeleteMarked() {
  PlaybackLink& link = host_.Playback();
  const int32_t oldCurrent = currentIndex;
  int32_t newCurrent = kNoIndex;
  int32_t newLoaded = kNoIndex;
  int32_t kept = 0;
  // Closes the gaps in one pass, with kept as the next free place. If 1 and 2 of five entries are
  // marked and 3 is current, entry 3 moves to 1 and newCurrent becomes 1.
  for (int32_t i = 0; i < Count(); ++i) {
    if (entries_[i].marked) {
      continue;
    }
    newCurrent = i == oldCurrent ? kept : newCurrent;
    newLoaded = i == link.loadedIndex ? kept : newLoaded;
    // Moving an entry onto itself could leave its path in an unspecified state.
    if (kept != i) {
      entries_[kept] = std::move(entries_[i]);
    }
    entries_[kept].shuffleRank = 0;
    entries_[kept].marked = 0;
    ++kept;
  }
  // Tells a loaded song that was deleted from the case where none was loaded; playback stops only
  // for the first.
  const bool loadedRemoved = IsValidIndex(link.loadedIndex) && newLoaded == kNoIndex;
  if (kept == 0) {
    Empty();
    host_.StopPlayback();
    ForgetLoadedSong();
    host_.SelectSong(0, false);
    return;
  }
  entries_.resize(kept);
  ranksOrMarksSet_ = false;
  if (loadedRemoved) {
    host_.StopPlayback();
    ForgetLoadedSong();
  } else if (newLoaded != kNoIndex) {
    link.loadedIndex = newLoaded;
  }
  // If the current entry was deleted, its old number is kept and clipped: deleting the last of
  // five, at 4, selects 3.
  const int32_t current = newCurrent != kNoIndex ? newCurrent : oldCurrent;
  host_.SelectSong(std::clamp(current, 0, kept - 1), false);
}

void Playlist::ClearMarks() {
  // ranksOrMarksSet_ stays as it is, because shuffle ranks may still need a reset.
  for (auto& entry : entries_) {
    entry.marked = 0;
  }
}

void Playlist::ClearPlaylist() {
  // The list is emptied before the host is called, so the host finds no entries during these
  // calls.
  Empty();
  host_.StopPlayback();
  ForgetLoadedSong();
  host_.SelectSong(0, false);
}

void Playlist::Empty() {
  entries_.clear();
  entries_.shrink_to_fit();
  ranksOrMarksSet_ = false;
  currentIndex = 0;
  shufflePosition = 0;
}

void Playlist::ForgetLoadedSong() {
  host_.Playback() = PlaybackLink{};
}

void Playlist::RebuildShuffle() {
  if (Count() > 0 && host_.ShuffleOn()) {
    // The current entry leads; the others follow in a uniformly drawn order. A shuffle of the
    // remaining indexes draws each free entry once instead of retrying on taken ones.
    const int32_t current = std::clamp(currentIndex, 0, Count() - 1);
    std::vector<int32_t> others;
    others.reserve(entries_.size() - 1);
    for (int32_t i = 0; i < Count(); ++i) {
      if (i != current) {
        others.push_back(i);
      }
    }
    std::shuffle(others.begin(), others.end(), random_);
    // Rank 0 here and 1 upwards below use each number from 0 to Count() - 1 once, so IndexOfRank
    // finds one entry for every wrapped position.
    entries_[current].shuffleRank = 0;
    for (size_t rank = 0; rank < others.size(); ++rank) {
      entries_[others[rank]].shuffleRank = static_cast<int32_t>(rank + 1);
    }
    shufflePosition = 0;
    ranksOrMarksSet_ = true;
  }
  // Runs even when the list is empty or shuffle is off and no ranks were drawn.
  host_.UpdateListButtons();
}

void Playlist::MeasureLoadedSong() {
  PlaybackLink& link = host_.Playback();
  // Cleared first, so a missing meter, a failed measurement or an invalid index leaves 0.
  // Fractions are dropped: 61999 ms gives 61.
  link.loadedDurationSec = 0;
  int32_t durationMs = 0;
  if (IsValidIndex(currentIndex) && meter_ && meter_(entries_[currentIndex].path, durationMs)) {
    link.loadedDurationSec = durationMs / kMsPerSecond;
  }
}

void Playlist::MoveCurrent(int32_t index, bool relative, bool shuffle) {
  const int32_t count = Count();
  if (count == 0) {
    return;
  }
  if (!relative) {
    currentIndex = std::clamp(index, 0, count - 1);
    // A direct choice takes over that entry's rank, so later shuffle steps continue from there.
    shufflePosition = entries_[currentIndex].shuffleRank;
  } else if (shuffle) {
    shufflePosition = Wrap(static_cast<int64_t>(shufflePosition) + index, count);
    const int32_t ranked = IndexOfRank(shufflePosition);
    // Without an entry of that rank the current song stays, although shufflePosition has moved.
    // This can happen after an addition has set the ranks back to 0.
    if (ranked != kNoIndex) {
      currentIndex = ranked;
    }
  } else {
    currentIndex = Wrap(static_cast<int64_t>(currentIndex) + index, count);
  }
}

// Finds the entry MoveCurrent would reach with the same relative step, but changes neither
// currentIndex nor shufflePosition.
int32_t Playlist::StepFromCurrent(int32_t step, bool shuffle) const {
  const int32_t count = Count();
  if (count == 0) {
    return kNoIndex;
  }
  if (!shuffle) {
    return Wrap(static_cast<int64_t>(currentIndex) + step, count);
  }
  const int32_t ranked = IndexOfRank(Wrap(static_cast<int64_t>(shufflePosition) + step, count));
  return ranked != kNoIndex ? ranked : currentIndex;
}

int32_t Playlist::IndexOfRank(int32_t rank) const {
  const auto ranked = std::find_if(entries_.begin(), entries_.end(),
                                   [rank](const auto& entry) { return entry.shuffleRank == rank; });
  return ranked != entries_.end() ? static_cast<int32_t>(ranked - entries_.begin()) : kNoIndex;
}

PlaylistReadResult Playlist::LoadPlaylist(const std::u16string& path) {
  // The old list goes before the file is read, so a failed read or an empty file leaves an empty
  // playlist with playback stopped.
  ClearPlaylist();
  PlaylistFileHeader header;
  std::vector<PlaylistEntry> loaded;
  const PlaylistReadResult result = ReadPlaylistFile(path, header, loaded);
  if (!result || loaded.empty()) {
    return result;
  }
  entries_ = std::move(loaded);
  // The saved position is used only if both the file and the host's setting ask for it; otherwise
  // the song starts at 0.
  const bool resume = header.resume && host_.RememberPosition();
  host_.SelectSong(resume ? header.loadedIndex : header.currentIndex, false);
  PlaybackLink& link = host_.Playback();
  // Read after SelectSong, which is relied on to have set currentIndex; MeasureLoadedSong below
  // uses the same index.
  link.loadedIndex = currentIndex;
  link.playPositionSec = resume ? header.positionSec : 0;
  MeasureLoadedSong();
  return result;
}

bool Playlist::SavePlaylist(const std::u16string& path, bool resume, int32_t loadedIndex,
                            int32_t positionSec) const {
  PlaylistFileHeader header;
  // A current index outside the list is stored as 0.
  header.currentIndex = static_cast<uint16_t>(IsValidIndex(currentIndex) ? currentIndex : 0);
  // Only an entry of this list can be resumed; an empty list writes the short header.
  header.resume = resume && IsValidIndex(loadedIndex);
  if (header.resume) {
    header.loadedIndex = static_cast<uint16_t>(loadedIndex);
    header.positionSec = positionSec;
  }
  return WritePlaylistFile(path, header, entries_);
}

}  // namespace qv
