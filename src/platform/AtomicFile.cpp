#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kNewFileMode = 0644;

// A temporary file beside its target that is removed unless it was moved into place.
class TempFile {
 public:
  explicit TempFile(const std::string& target) : path_(target + ".XXXXXX") {
    fd_ = mkstemp(path_.data());
    if (fd_ >= 0) {
      // mkstemp makes the file private; the replacement keeps the old file's permissions,
      // and a new file gets the usual ones.
      struct stat existing {};
      fchmod(fd_, stat(target.c_str(), &existing) == 0 ? existing.st_mode & kPermissionBits
                                                       : kNewFileMode);
    }
  }
  ~TempFile() {
    CloseFd();
    if (!committed_) {
      unlink(path_.c_str());
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  bool WriteAll(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Flushes, closes and renames over the target.
  bool Commit(const std::string& target) {
    const bool synced = fsync(fd_) == 0;
    const bool closed = CloseFd();
    if (!synced || !closed || std::rename(path_.c_str(), target.c_str()) != 0) {
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  bool CloseFd() {
    if (fd_ < 0) {
      return true;
    }
    const bool ok = close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

bool WriteFileAtomically(const std::u16string& path, std::span<const uint8_t> bytes) {
  const std::string target = ToUtf8(path);
  TempFile temp(target);
  return temp.IsOpen() && temp.WriteAll(bytes) && temp.Commit(target);
}

}  // namespace qv
