#include "SkinUnpack.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/AtomicFile.h"

namespace qv {
namespace {

constexpr unsigned kReadChunkBytes = 8192;

class GzipReader {
 public:
  explicit GzipReader(const std::string& path) : file_(gzopen(path.c_str(), "rb")) {}
  ~GzipReader() { Close(); }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // zlib reads a file without a gzip header as it is; a packed skin must be gzip data.
  bool IsGzip() { return gzdirect(file_) == 0; }

  // Appends the whole unpacked content; false on corrupt or truncated data.
  bool ReadAll(std::vector<uint8_t>& out) {
    uint8_t chunk[kReadChunkBytes];
    for (;;) {
      const int n = gzread(file_, chunk, kReadChunkBytes);
      if (n < 0) {
        return false;
      }
      if (n == 0) {
        return true;
      }
      out.insert(out.end(), chunk, chunk + n);
    }
  }

  // gzclose reports a stream that ended in the middle.
  bool Close() {
    if (file_ == nullptr) {
      return true;
    }
    const bool ok = gzclose(file_) == Z_OK;
    file_ = nullptr;
    return ok;
  }

 private:
  gzFile file_;
};

}  // namespace

UnpackResult UnpackSkin(const std::string& packedPath, const std::u16string& outputPath) {
  GzipReader reader(packedPath);
  if (!reader.IsOpen()) {
    return {UnpackStatus::kCannotOpen, 0};
  }
  std::vector<uint8_t> skin;
  const bool read = reader.IsGzip() && reader.ReadAll(skin);
  if (!reader.Close() || !read) {
    return {UnpackStatus::kDamaged, 0};
  }
  errno = 0;
  if (!WriteFileAtomically(outputPath, skin)) {
    return {UnpackStatus::kCannotWrite, errno};
  }
  return {UnpackStatus::kUnpacked, 0};
}

}  // namespace qv
