/*
 * Reads an open file through pread at a position kept in position_, so the descriptor's own offset
 * plays no part. In the sequential pattern Read empties the read-ahead block first, then refills
 * it or reads straight into the caller's memory; in the random pattern it skips the block. The
 * private helpers rely on their caller holding lock_. Open and ReadAt call other locking methods
 * while they hold it, so lock_ must allow the same thread to take it again.
 */
#include "audio/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/Text.h"

namespace qv {

FileReader::~FileReader() {
  Close();
}

bool FileReader::Open(const std::u16string& path) {
  ScopedLock guard(lock_);
  // Closing first means a failed open leaves the reader closed, not on the previous file.
  Close();
  const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // When fstat fails, the zeroed info is no directory, so errno is taken. It is saved before
    // close, which may change it.
    lastError_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  position_ = 0;
  lastError_ = 0;
  // Decoders jump between headers first; playback switches to sequential reading.
  SetAccessPattern(AccessPattern::Random);
  return true;
}

void FileReader::SetAccessPattern(AccessPattern pattern) {
  ScopedLock guard(lock_);
  pattern_ = pattern;
  DropReadAhead();
  if (fd_ >= 0) {
    ::posix_fadvise(
        fd_, 0, 0,
        pattern == AccessPattern::Sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
  }
}

void FileReader::Close() {
  ScopedLock guard(lock_);
  // The exchange makes fd_ read -1 before the descriptor is closed, and a second Close finds
  // nothing to do.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) {
    ::close(fd);
  }
  position_ = 0;
  DropReadAhead();
}

uint64_t FileReader::Seek(int64_t distance, Origin origin) {
  ScopedLock guard(lock_);
  if (fd_ < 0) {
    return kNoPosition;
  }
  int64_t base = 0;
  switch (origin) {
    case FromBeginning:
      break;
    case FromCurrent:
      base = static_cast<int64_t>(position_);
      break;
    case FromEnd: {
      struct stat info {};
      if (::fstat(fd_, &info) != 0) {
        lastError_ = errno;
        return kNoPosition;
      }
      base = static_cast<int64_t>(info.st_size);
      break;
    }
    default:
      lastError_ = EINVAL;
      return kNoPosition;
  }
  // The sum of a non-negative base and the distance, refused when it falls before the start
  // or beyond the largest position.
  if ((distance < 0 && base < -distance) ||
      (distance > 0 && base > std::numeric_limits<int64_t>::max() - distance)) {
    lastError_ = distance < 0 ? EINVAL : EOVERFLOW;
    return kNoPosition;
  }
  // A position past the end is accepted; reads there give zero bytes. The read-ahead block stays,
  // so a short jump back can still be served from it.
  position_ = static_cast<uint64_t>(base + distance);
  lastError_ = 0;
  return position_;
}

int64_t FileReader::ReadFromFile(uint64_t offset, void* destination, uint32_t count) const {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return 0;  // nothing lies beyond the largest offset
  }
  ssize_t got;
  do {
    got = ::pread(fd_, destination, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

uint32_t FileReader::TakeFromReadAhead(uint8_t* destination, uint32_t count) {
  // The first test keeps the unsigned subtraction from wrapping; a dropped block has length 0 and
  // so never matches.
  if (position_ < readAheadStart_ || position_ - readAheadStart_ >= readAheadBytes_) {
    return 0;
  }
  const auto into = static_cast<uint32_t>(position_ - readAheadStart_);
  const uint32_t taken = std::min(count, readAheadBytes_ - into);
  std::memcpy(destination, readAhead_.data() + into, taken);
  position_ += taken;
  return taken;
}

bool FileReader::FillReadAhead() {
  readAhead_.resize(kReadAheadBytes);
  // Dropped before the buffer is overwritten, so a failed read leaves no block that claims valid
  // bytes.
  DropReadAhead();
  const int64_t got = ReadFromFile(position_, readAhead_.data(), kReadAheadBytes);
  if (got < 0) {
    return false;
  }
  readAheadStart_ = position_;
  readAheadBytes_ = static_cast<uint32_t>(got);
  return true;
}

void FileReader::DropReadAhead() {
  readAheadStart_ = 0;
  readAheadBytes_ = 0;
}

bool FileReader::Read(void* destination, uint32_t count, uint32_t& bytesRead) {
  ScopedLock guard(lock_);
  bytesRead = 0;
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  const uint64_t start = position_;
  const bool readAhead = pattern_ == AccessPattern::Sequential;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    if (readAhead) {
      done += TakeFromReadAhead(out + done, count - done);
      if (done == count) {
        break;
      }
      // With 10000 bytes buffered, a read of 100000 takes those, then reads the other 90000
      // directly; a read of 20000 refills the block for its last 10000.
      if (count - done < kReadAheadBytes) {
        if (!FillReadAhead()) {
          lastError_ = errno;
          // Undoes the progress of earlier rounds, so the same Read can be repeated; bytesRead is
          // still 0.
          position_ = start;
          return false;
        }
        if (readAheadBytes_ == 0) {
          break;  // the end of the file
        }
        continue;
      }
    }
    const uint32_t left = count - done;
    const int64_t got = ReadFromFile(position_, out + done, left);
    if (got < 0) {
      lastError_ = errno;
      position_ = start;
      return false;
    }
    position_ += static_cast<uint64_t>(got);
    done += static_cast<uint32_t>(got);
    if (static_cast<uint32_t>(got) < left) {
      break;  // a short read: the end of the file
    }
  }
  lastError_ = 0;
  bytesRead = done;
  return true;
}

bool FileReader::ReadAt(uint64_t offset, void* destination, uint32_t count) {
  ScopedLock guard(lock_);
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    lastError_ = EINVAL;
    return false;
  }
  uint32_t got = 0;
  // A file that ends too early gives false with LastError 0, since Read itself succeeded.
  return Seek(static_cast<int64_t>(offset), FromBeginning) == offset &&
         Read(destination, count, got) && got == count;
}

uint64_t FileReader::Size() const {
  struct stat info {};
  // One copy, so the test and fstat use the same descriptor; lock_ is not taken here.
  const int fd = fd_;
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    return 0;
  }
  return static_cast<uint64_t>(info.st_size);
}

bool FileReader::IsOpen() const {
  return fd_ >= 0;
}

}  // namespace qv
