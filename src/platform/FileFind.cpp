/*
 * Lists folder entries in two ways and matches names against wildcards. FolderReader keeps a
 * directory stream open between calls: Open starts it, repeated Read calls drain it in portions,
 * and it closes itself at the end or on an error. FindFiles does the whole job in one call,
 * splitting the pattern into folder and name part, filtering with MatchesWildcard and then
 * sorting.
 */
#include "platform/FileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace qv {

FolderReader::~FolderReader() {
  Close();
}

bool FolderReader::Open(std::u16string_view folder) {
  Close();
  error_ = 0;
  const std::string path = folder.empty() ? std::string(".") : ToUtf8(folder);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    error_ = errno;
    return false;
  }
  dir_ = dir;
  return true;
}

// Each turn counts against maxEntries, the skipped "." and ".." included, so a call may append
// fewer entries and still return true. The size of an entry stays 0 here.
bool FolderReader::Read(std::vector<FoundFile>& out, size_t maxEntries) {
  auto* dir = static_cast<DIR*>(dir_);
  if (dir == nullptr) {
    return false;
  }
  for (size_t taken = 0; taken < maxEntries; ++taken) {
    // readdir gives null both at the end and on a failure, and leaves errno alone at the end, so
    // this zero tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error_ = errno;
      Close();
      return false;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    FoundFile found;
    found.name = FromUtf8(name);
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link counts as what it leads to; a broken link is a file that will not open.
      struct stat info {};
      isDirectory = ::fstatat(::dirfd(dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    found.isDirectory = isDirectory;
    out.push_back(std::move(found));
  }
  return true;
}

void FolderReader::Close() {
  if (dir_ != nullptr) {
    ::closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
  }
}

std::u16string ErrorText(int error) {
  return FromUtf8(std::generic_category().message(error));
}

bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  // Iterative match with backtracking to the last '*': linear in practice, no recursion.
  size_t p = 0, n = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || FoldAsciiCase(pattern[p]) == FoldAsciiCase(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // On a mismatch the last '*' swallows one more unit and the rest is tried again. For "*.mp3"
      // and "a.b.mp3" the '.' at index 1 matches, 'm' fails against 'b', and the search goes on
      // until ".mp3" fits at index 3.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') {
    ++p;
  }
  return p == pattern.size();
}

std::vector<FoundFile> FindFiles(std::u16string_view pattern) {
  namespace fs = std::filesystem;
  const std::u16string folder = FolderPart(pattern);
  const std::u16string namePattern = FileNamePart(pattern);
  std::vector<FoundFile> found;
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(ToUtf8(folder)), error);
  if (error) {
    return found;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    const std::u16string name = FromUtf8(it->path().filename().string());
    if (!MatchesWildcard(namePattern, name)) {
      continue;
    }
    FoundFile entry;
    entry.name = name;
    std::error_code statError;
    entry.isDirectory = it->is_directory(statError);
    if (!entry.isDirectory) {
      // The size cannot be had for a broken link, for example; the entry is still listed, with
      // size 0.
      const auto size = it->file_size(statError);
      entry.size = statError ? 0 : size;
    }
    found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    return CompareNoCase(a.name, b.name) < 0;
  });
  return found;
}

}  // namespace qv
