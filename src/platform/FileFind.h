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

// Reads the entries of one folder a part at a time, so that a folder of many thousand
// entries can be listed without holding up the window. "." and ".." never appear; an entry
// that is a symbolic link counts as a folder when it leads to one. Names keep bytes that are
// not UTF-8 (see FromUtf8). Entries come in the order the file system gives them.
class FolderReader {
 public:
  FolderReader() = default;
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // False when the folder cannot be read; Error() then says why (an errno value).
  bool Open(std::u16string_view folder);
  // Appends at most maxEntries entries to out. False once the folder is read to its end (or a
  // read failed, Error() set); entries may still have been appended by that call.
  bool Read(std::vector<FoundFile>& out, size_t maxEntries);
  void Close();
  int Error() const { return error_; }

 private:
  void* dir_ = nullptr;  // DIR*
  int error_ = 0;
};

// The system's words for an errno value, for example "Permission denied".
std::u16string ErrorText(int error);

// True when name matches a wildcard pattern ('*' any run, '?' one unit), with A to Z
// compared without case.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

// Lists the entries of a folder that match the name part of a pattern such as
// "/music/*.mp3". "." and ".." never appear; the result is sorted by name without regard
// to case, so every listing is deterministic. A missing folder gives an empty list.
std::vector<FoundFile> FindFiles(std::u16string_view pattern);

}  // namespace qv
