#include "platform/FileBytes.h"

#include <algorithm>
#include <fstream>

#include "platform/Text.h"

namespace qv {

bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes, size_t limit) {
  std::ifstream in(ToUtf8(path), std::ios::binary | std::ios::ate);
  if (!in) {
    return false;
  }
  // The size known up front keeps a large file to one allocation and one read.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  bytes.resize(size > 0 ? std::min(static_cast<size_t>(size), limit) : 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    return false;
  }
  bytes.resize(static_cast<size_t>(in.gcount()));
  return true;
}

}  // namespace qv
