#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/FileFind.h"

namespace qv {

// True for a name the player does not show or add: hidden entries, whose names start with '.'.
bool IsHiddenName(std::u16string_view name);

// True when name ends with '.' and one of the extensions (A to Z compared without case).
bool HasSupportedExtension(std::u16string_view name, std::span<const std::u16string> extensions);

// Collects the songs of a folder in the order the playlist adds them: the folder's files of
// every supported extension as one run sorted by path, then, when recursive, each subfolder
// depth first in name order. Hidden entries are left out; a folder reached again (through a
// link back up the tree) is not entered twice. The walk reads the file system a part at a time
// (Step), so that a big tree can be collected while the window stays responsive, and stops
// once it holds limit paths (Full).
class FolderWalk {
 public:
  FolderWalk(std::u16string_view folder, bool recursive, std::span<const std::u16string> extensions,
             size_t limit);

  // Reads at most maxEntries folder entries; true once the walk is over.
  bool Step(size_t maxEntries);
  // Runs the walk to its end.
  void Finish();
  bool Done() const { return done_; }
  bool Full() const { return full_; }
  // The paths found so far, in playlist order; folders still being read are not in it yet.
  const std::vector<std::u16string>& Paths() const { return paths_; }
  std::vector<std::u16string> TakePaths() { return std::move(paths_); }
  // Songs seen so far, also in folders not finished yet (for a progress line).
  size_t SongsFound() const { return paths_.size() + files_.size(); }

 private:
  bool OpenNextFolder();
  void FinishFolder();

  bool recursive_;
  std::vector<std::u16string> extensions_;
  size_t limit_;
  std::vector<std::u16string> pending_;  // folders still to walk, the next one last
  std::unordered_set<std::string> visited_;
  std::u16string folder_;  // the folder being read
  FolderReader reader_;
  bool reading_ = false;
  std::vector<FoundFile> batch_;
  std::vector<std::u16string> files_;       // songs of the folder being read
  std::vector<std::u16string> subfolders_;  // its subfolders
  std::vector<std::u16string> paths_;
  bool done_ = false;
  bool full_ = false;
};

}  // namespace qv
