#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Lock.h"

namespace qv {

// A lock-protected file handle through which the engine reads MP3 and WAV files. It does
// no buffering: every Read is one system read.
class FileReader {
 public:
  // The largest signed 64-bit value: Seek's answer when no file is open.
  static constexpr uint64_t kNoPosition = 0x7FFFFFFFFFFFFFFFull;
  enum Origin { FromBeginning = 0, FromCurrent = 1, FromEnd = 2 };
  // How the file is about to be read, as a hint for the system's read-ahead: random while
  // headers are looked at (the state after Open), sequential while a song plays.
  enum class AccessPattern { Random, Sequential };

  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open(const std::u16string& path);
  void Close();
  // Moves the file position and returns the new absolute position; kNoPosition when closed.
  uint64_t Seek(int64_t distance, Origin origin);
  // One read: false when closed or the read fails; at the end of the file true with fewer
  // (or zero) bytes.
  bool Read(void* destination, uint32_t count, uint32_t& bytesRead);
  // Reads exactly count bytes at offset; false when the file holds fewer or a call fails.
  bool ReadAt(uint64_t offset, void* destination, uint32_t count);
  // Size of the open file, 0 when closed.
  uint64_t Size() const;
  bool IsOpen() const;
  // The system's error code of the last failed operation (errno), 0 after a success.
  int LastError() const { return lastError_; }
  // Passes the hint on for the open file; kept until the next Open or call.
  void SetAccessPattern(AccessPattern pattern);
  AccessPattern GetAccessPattern() const { return pattern_; }

 private:
  Lock lock_;
  std::atomic<int> fd_{-1};
  std::atomic<int> lastError_{0};
  std::atomic<AccessPattern> pattern_{AccessPattern::Random};
};

}  // namespace qv
