#pragma once

// Parsers that read from a path get the fuzzer's bytes through a scratch file of this process.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Text.h"

namespace qv::fuzz {

// A file under the temporary folder named for this process and purpose, rewritten with the
// input on every run and removed when the process ends.
class ScratchFile {
 public:
  explicit ScratchFile(const char* purpose)
      : path_((std::filesystem::temp_directory_path() /
               ("qv-fuzz-" + std::to_string(::getpid()) + "-" + purpose))
                  .string()) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Writes the bytes and gives the path the program's parsers take.
  std::u16string Hold(const uint8_t* data, size_t size) const {
    if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
      if (size > 0) {
        std::fwrite(data, 1, size, file);
      }
      std::fclose(file);
    }
    return FromUtf8(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Ends the run as a finding when a property of the program does not hold.
inline void Require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

}  // namespace qv::fuzz
