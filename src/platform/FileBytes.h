#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv {

// Reads the bytes of an existing file, at most limit of them (a file may be shorter). False
// when the file cannot be opened or a read fails; bytes then holds nothing useful.
bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes,
                   size_t limit = std::numeric_limits<size_t>::max());

}  // namespace qv
