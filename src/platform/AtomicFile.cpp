#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kNewFileMode = 0644;
// As deep as the system itself follows links before it calls it a loop.
constexpr int kMaxLinkDepth = 40;

// The file that path finally names, its symbolic links followed (a relative link counts
// from the folder the link is in). A link to a file that does not exist yet names that file.
// Nothing for a loop, a chain that is too deep or a link that cannot be read.
std::optional<std::string> FinalTarget(std::string path) {
  for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) {
      return path;
    }
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
      return std::nullopt;
    }
    std::string target(buffer.data(), static_cast<size_t>(length));
    if (target.front() != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = std::move(target);
  }
  return std::nullopt;
}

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
  // Renaming over a symbolic link would replace the link by a file: the link's target is
  // replaced instead, beside itself, and the link stays.
  const std::optional<std::string> target = FinalTarget(ToUtf8(path));
  if (!target) {
    return false;
  }
  TempFile temp(*target);
  return temp.IsOpen() && temp.WriteAll(bytes) && temp.Commit(*target);
}

}  // namespace qv
