#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct FoundFile {
  std::u16string name;  // name only, without the folder
  bool isDirectory = false;
  uint64_t size = 0;
};

// True when name matches a wildcard pattern ('*' any run, '?' one unit), with A to Z
// compared without case.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

// Lists the entries of a folder that match the name part of a pattern such as
// "/music/*.mp3". "." and ".." never appear; the result is sorted by name without regard
// to case, so every listing is deterministic. A missing folder gives an empty list.
std::vector<FoundFile> FindFiles(std::u16string_view pattern);

}  // namespace qv
