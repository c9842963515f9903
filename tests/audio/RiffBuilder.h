#pragma once

// Assembles RIFF WAVE byte images in memory, chunk by chunk, for decoder and engine tests.
// Nothing is added behind the caller's back: no pad byte follows an odd-sized chunk (append
// one with RawBytes when a test wants it), and every size can be made to lie.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/ByteOrder.h"

namespace qv {

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

class RiffBuilder {
 public:
  // "RIFF", the size (all bytes after it unless RiffSize overrides it), then the form type.
  explicit RiffBuilder(std::string form = "WAVE") : form_(std::move(form)) {}

  // Declares this RIFF size instead of the real one.
  RiffBuilder& RiffSize(uint32_t size) {
    riffSize_ = size;
    return *this;
  }

  // Identifier (four characters), the body's size, the body.
  RiffBuilder& Chunk(const std::string& id, const std::vector<uint8_t>& body) {
    return ChunkDeclaring(id, static_cast<uint32_t>(body.size()), body);
  }

  // Like Chunk, but the size field says declaredSize whatever the body holds.
  RiffBuilder& ChunkDeclaring(const std::string& id, uint32_t declaredSize,
                              const std::vector<uint8_t>& body) {
    AppendId(id);
    AppendLe32(body_, declaredSize);
    return RawBytes(body);
  }

  RiffBuilder& RawBytes(const std::vector<uint8_t>& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // A "fmt " chunk of the 16 fixed bytes, then extra (cbSize included, if any) as given.
  RiffBuilder& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avgBytes,
                   uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>& extra = {}) {
    return Chunk("fmt ", FmtBody(tag, channels, rate, avgBytes, blockAlign, bits, extra));
  }

  RiffBuilder& FmtPcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    const auto blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return Fmt(1, channels, rate, rate * blockAlign, blockAlign, bits);
  }

  RiffBuilder& Fact(uint32_t samples) {
    std::vector<uint8_t> body;
    AppendLe32(body, samples);
    return Chunk("fact", body);
  }

  RiffBuilder& Data(const std::vector<uint8_t>& bytes) { return Chunk("data", bytes); }

  static std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate,
                                      uint32_t avgBytes, uint16_t blockAlign, uint16_t bits,
                                      const std::vector<uint8_t>& extra = {}) {
    constexpr size_t kFmtBytes = 16;
    // Filled in place: GCC 12 warns falsely about push_back on a fresh vector here.
    std::vector<uint8_t> body(kFmtBytes);
    const auto store = [&body](size_t at, uint32_t value, size_t width) {
      for (size_t i = 0; i < width; ++i) {
        body[at + i] = static_cast<uint8_t>(value >> (8 * i));
      }
    };
    store(0, tag, 2);
    store(2, channels, 2);
    store(4, rate, 4);
    store(8, avgBytes, 4);
    store(12, blockAlign, 2);
    store(14, bits, 2);
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
  }

  // Bytes written so far after the 12-byte header: where the next chunk starts is
  // 12 + Offset().
  size_t Offset() const { return body_.size(); }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    AppendLe32(out, riffSize_.value_or(static_cast<uint32_t>(form_.size() + body_.size())));
    out.insert(out.end(), form_.begin(), form_.end());
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  void WriteTo(const std::filesystem::path& path) const { WriteFileBytes(path, Bytes()); }

 private:
  void AppendId(const std::string& id) {
    if (id.size() != 4) {
      throw std::invalid_argument("chunk identifiers have four characters: " + id);
    }
    body_.insert(body_.end(), id.begin(), id.end());
  }

  std::string form_;
  std::optional<uint32_t> riffSize_;
  std::vector<uint8_t> body_;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path Path(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qv
