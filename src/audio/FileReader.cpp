#include "audio/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Text.h"

namespace qv {

FileReader::~FileReader() {
  Close();
}

bool FileReader::Open(const std::u16string& path) {
  ScopedLock guard(lock_);
  Close();
  const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    lastError_ = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  lastError_ = 0;
  // Decoders jump between headers first; playback switches to sequential reading.
  SetAccessPattern(AccessPattern::Random);
  return true;
}

void FileReader::SetAccessPattern(AccessPattern pattern) {
  ScopedLock guard(lock_);
  pattern_ = pattern;
  if (fd_ >= 0) {
    ::posix_fadvise(
        fd_, 0, 0,
        pattern == AccessPattern::Sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
  }
}

void FileReader::Close() {
  ScopedLock guard(lock_);
  const int fd = fd_.exchange(-1);
  if (fd >= 0) {
    ::close(fd);
  }
}

uint64_t FileReader::Seek(int64_t distance, Origin origin) {
  ScopedLock guard(lock_);
  if (fd_ < 0) {
    return kNoPosition;
  }
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t position = ::lseek(fd_, static_cast<off_t>(distance), kWhence[origin]);
  if (position < 0) {
    lastError_ = errno;
    return kNoPosition;
  }
  lastError_ = 0;
  return static_cast<uint64_t>(position);
}

bool FileReader::Read(void* destination, uint32_t count, uint32_t& bytesRead) {
  ScopedLock guard(lock_);
  bytesRead = 0;
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  ssize_t got;
  do {
    got = ::read(fd_, destination, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    lastError_ = errno;
    return false;
  }
  lastError_ = 0;
  bytesRead = static_cast<uint32_t>(got);
  return true;
}

bool FileReader::ReadAt(uint64_t offset, void* destination, uint32_t count) {
  ScopedLock guard(lock_);
  uint32_t got = 0;
  return Seek(static_cast<int64_t>(offset), FromBeginning) == offset &&
         Read(destination, count, got) && got == count;
}

uint64_t FileReader::Size() const {
  struct stat info {};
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
