#include "platform/FileFind.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace qv {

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
