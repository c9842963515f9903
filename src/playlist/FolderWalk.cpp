/*
 * Collects song paths from a folder tree with an explicit stack, so the work can pause between
 * calls. Step opens the top folder of pending_, reads it in batches and sorts the names into
 * files_ and subfolders_. When the folder is exhausted, FinishFolder moves its songs to paths_ and
 * stacks its subfolders. Reading state lives in the members, so the next Step resumes in the
 * middle of a folder.
 */
#include "playlist/FolderWalk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kHiddenMark = u'.';

// The identity of a folder on disk, so that a link back up the tree is not followed forever.
std::string FolderIdentity(std::u16string_view folder) {
  std::error_code error;
  const auto canonical = std::filesystem::canonical(ToUtf8(folder), error);
  // Without a canonical path the given one serves as identity, so the folder can still be tried.
  return error ? ToUtf8(folder) : canonical.string();
}

bool NameLess(const std::u16string& a, const std::u16string& b) {
  return CompareNoCase(a, b) < 0;
}

}  // namespace

bool IsHiddenName(std::u16string_view name) {
  return !name.empty() && name.front() == kHiddenMark;
}

bool HasSupportedExtension(std::u16string_view name, std::span<const std::u16string> extensions) {
  for (const auto& extension : extensions) {
    // Extensions carry no dot: for "song.mp3" and "mp3" the unit at 8 - 3 - 1 = 4 must be '.'. The
    // length test comes first because the index would wrap on a shorter name.
    if (name.size() <= extension.size() ||
        name[name.size() - extension.size() - 1] != kHiddenMark) {
      continue;
    }
    const std::u16string_view tail = name.substr(name.size() - extension.size());
    if (CompareNoCase(tail, extension) == 0) {
      return true;
    }
  }
  return false;
}

FolderWalk::FolderWalk(std::u16string_view folder, bool recursive,
                       std::span<const std::u16string> extensions, size_t limit)
    : recursive_(recursive), extensions_(extensions.begin(), extensions.end()), limit_(limit) {
  pending_.emplace_back(folder);
  done_ = limit_ == 0;
  full_ = done_;
}

bool FolderWalk::OpenNextFolder() {
  while (!pending_.empty()) {
    folder_ = std::move(pending_.back());
    pending_.pop_back();
    if (!visited_.insert(FolderIdentity(folder_)).second) {
      continue;
    }
    // A folder that cannot be read adds nothing; the walk goes on with the others.
    if (reader_.Open(folder_)) {
      reading_ = true;
      return true;
    }
  }
  return false;
}

void FolderWalk::FinishFolder() {
  reading_ = false;
  // Every song of one folder shares the folder part, so sorting by name sorts by path.
  std::stable_sort(files_.begin(), files_.end(), NameLess);
  for (auto& name : files_) {
    // full_ is set by the first song that does not fit, so a walk ending with exactly limit_ songs
    // is not full.
    if (paths_.size() >= limit_) {
      full_ = true;
      break;
    }
    paths_.push_back(folder_ + name);
  }
  files_.clear();
  if (recursive_ && !full_) {
    std::stable_sort(subfolders_.begin(), subfolders_.end(), NameLess);
    // Pushed in reverse because the stack is taken from its end: with a and b, a is walked first,
    // along with everything below it, before b.
    for (auto it = subfolders_.rbegin(); it != subfolders_.rend(); ++it) {
      std::u16string subfolder = folder_ + *it;
      subfolder.push_back(kSeparator);
      pending_.push_back(std::move(subfolder));
    }
  }
  subfolders_.clear();
}

bool FolderWalk::Step(size_t maxEntries) {
  size_t budget = maxEntries;
  while (!done_ && budget > 0) {
    if (!reading_ && !OpenNextFolder()) {
      done_ = true;
      break;
    }
    batch_.clear();
    const bool more = reader_.Read(batch_, budget);
    // An empty batch still costs one, so Step ends even if reads bring nothing.
    budget -= std::min(budget, std::max<size_t>(batch_.size(), 1));
    for (auto& entry : batch_) {
      if (IsHiddenName(entry.name)) {
        continue;
      }
      if (entry.isDirectory) {
        subfolders_.push_back(std::move(entry.name));
      } else if (HasSupportedExtension(entry.name, extensions_)) {
        files_.push_back(std::move(entry.name));
      }
    }
    if (!more) {
      FinishFolder();
      done_ = full_;
    }
  }
  return done_;
}

void FolderWalk::Finish() {
  while (!Step(static_cast<size_t>(-1))) {
  }
}

}  // namespace qv
