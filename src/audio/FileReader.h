#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Lock.h"

namespace qv {

// A lock-protected file handle through which the engine reads MP3, Ogg and WAV files. The
// reader keeps the file position itself and reads with positioned system reads, so a seek
// costs no system call. While headers are looked at (the random pattern) every Read is one
// system read; while a song plays (the sequential pattern) small reads are served from a
// read-ahead block of kReadAheadBytes, and reads of a block or more go straight to the
// caller's memory.
class FileReader {
 public:
  // The largest signed 64-bit value: Seek's answer when no file is open.
  static constexpr uint64_t kNoPosition = 0x7FFFFFFFFFFFFFFFull;
  // What one system read takes in while a song plays.
  static constexpr uint32_t kReadAheadBytes = 64 * 1024;
  enum Origin { FromBeginning = 0, FromCurrent = 1, FromEnd = 2 };
  // How the file is about to be read, as a hint for the system's read-ahead and for the
  // reader's own: random while headers are looked at (the state after Open), sequential while
  // a song plays.
  enum class AccessPattern { Random, Sequential };

  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open(const std::u16string& path);
  void Close();
  // Moves the file position and returns the new absolute position; kNoPosition when closed
  // or when the position would fall before the start (EINVAL).
  uint64_t Seek(int64_t distance, Origin origin);
  // Reads from the file position: false when closed or the read fails (the position stays);
  // true with fewer (or zero) bytes only at the end of the file. Bytes already taken into the
  // read-ahead block are delivered as they were read, even when the file has changed since.
  bool Read(void* destination, uint32_t count, uint32_t& bytesRead);
  // Reads exactly count bytes at offset (the position ends behind them); false when the file
  // holds fewer or a call fails.
  bool ReadAt(uint64_t offset, void* destination, uint32_t count);
  // Size of the open file, 0 when closed.
  uint64_t Size() const;
  bool IsOpen() const;
  // The system's error code of the last failed operation (errno), 0 after a success.
  int LastError() const { return lastError_; }
  // Passes the hint on for the open file; kept until the next Open or call. Any change drops
  // the read-ahead block, so the next read sees the file as it is now.
  void SetAccessPattern(AccessPattern pattern);
  AccessPattern GetAccessPattern() const { return pattern_; }

 private:
  // One positioned system read, retried when interrupted: bytes read, or -1 with errno set.
  int64_t ReadFromFile(uint64_t offset, void* destination, uint32_t count) const;
  // Copies what the read-ahead block holds at the position; the count copied.
  uint32_t TakeFromReadAhead(uint8_t* destination, uint32_t count);
  // Fills the block from the position; false on a failed read.
  bool FillReadAhead();
  void DropReadAhead();

  Lock lock_;
  std::atomic<int> fd_{-1};
  std::atomic<int> lastError_{0};
  std::atomic<AccessPattern> pattern_{AccessPattern::Random};
  // Guarded by lock_.
  uint64_t position_ = 0;
  std::vector<uint8_t> readAhead_;
  uint64_t readAheadStart_ = 0;  // the file offset of readAhead_'s first byte
  uint32_t readAheadBytes_ = 0;  // how many of its bytes hold file data
};

}  // namespace qv
