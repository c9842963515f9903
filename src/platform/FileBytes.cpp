#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Text.h"

namespace qv {
namespace {

// Closes the descriptor when the read is over.
class ReadFd {
 public:
  explicit ReadFd(int fd) : fd_(fd) {}
  ~ReadFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int ReadFileBytesError(const std::u16string& path, std::vector<uint8_t>& bytes, size_t limit) {
  bytes.clear();
  const ReadFd fd(::open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    return errno;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    return errno;
  }
  if (S_ISDIR(info.st_mode)) {
    return EISDIR;
  }
  // The size known up front keeps a large file to one allocation; a file that grows or
  // shrinks meanwhile is read as far as it goes, up to the limit.
  const size_t expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  bytes.resize(std::min(expected, limit));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      bytes.clear();
      return error;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return 0;
}

bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes, size_t limit) {
  return ReadFileBytesError(path, bytes, limit) == 0;
}

}  // namespace qv
