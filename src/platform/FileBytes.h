#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv {

// Reads the bytes of an existing file, at most limit of them (a file may be shorter). Gives 0
// when read, else the errno of the failure (ENOENT for a missing file, EACCES, EIO, EISDIR
// for a folder, ...); bytes then holds nothing useful.
int ReadFileBytesError(const std::u16string& path, std::vector<uint8_t>& bytes,
                       size_t limit = std::numeric_limits<size_t>::max());

// The same, true when read.
bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes,
                   size_t limit = std::numeric_limits<size_t>::max());

}  // namespace qv
