/*
 * Turns a playlist into its file bytes and back, and carries those bytes to and from disk.
 * Encoding checks the whole list and builds a complete buffer before any file is touched. Decoding
 * walks the bytes once with a Reader, whose position is the only parsing state, so fields must be
 * requested in exactly the order the encoder appends them. Both directions hold every path to
 * FitsEntry, so a list that decodes can also be encoded again. On failure the output buffer, or
 * the header and entry list, is left empty rather than half filled.
 */
#include "playlist/PlaylistFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "audio/ByteOrder.h"
#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {'Q', 'P', 'L', 'X'};
constexpr uint8_t kResumeFlag = 1;
// 4 magic bytes, 2 for the count, 2 for the current index, 1 flag, 2 for the loaded index and 4
// for the position; without the resume fields the entries start at byte 9 instead.
constexpr size_t kHeaderBytesWithResume = 15;
constexpr size_t kSmallestEntryBytes = 4;  // a length and one unit

// Reads the data front to back. Header fields past the end read as 0, the way the player has
// always treated a file cut short in its header; entry data must be there in full.
class Reader {
 public:
  // Only a view is kept, so the data must outlive the reader and every span Take hands out.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Builds the value from its lowest byte up: 2C 01 gives 0x012C, or 300, and a lone 2C at the end
  // of the data gives 44. The position moves on by the full width even past the end, so later
  // fields read as 0 too. The width must not exceed 4, since shifting a 32-bit value by 32 or more
  // is undefined.
  uint32_t FieldOrZero(size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i, ++at_) {
      if (at_ < bytes_.size()) {
        value |= static_cast<uint32_t>(bytes_[at_]) << (8 * i);
      }
    }
    return value;
  }

  // All or nothing: when fewer than count bytes remain, neither out nor the position changes.
  bool Take(size_t count, std::span<const uint8_t>& out) {
    // FieldOrZero can leave the position beyond the data, for instance at 9 in a 7-byte file.
    // Without the first test the unsigned subtraction 7 - 9 would wrap to a huge number and the
    // request would seem to fit.
    if (at_ > bytes_.size() || bytes_.size() - at_ < count) {
      return false;
    }
    out = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// On false the path may already hold units, so the caller has to discard it.
bool ReadPath(Reader& reader, std::u16string& path) {
  std::span<const uint8_t> lengthBytes;
  if (!reader.Take(2, lengthBytes)) {
    return false;
  }
  const uint16_t length = ReadLe16(lengthBytes.data());
  std::span<const uint8_t> units;
  // The length counts units, so 3 units take 6 bytes. It is tested before Take runs, which leaves
  // the reader at the path's first byte when the length is out of range.
  if (length == 0 || length > kMaxEntryPathUnits || !reader.Take(2u * length, units)) {
    return false;
  }
  path.resize(length);
  for (size_t i = 0; i < length; ++i) {
    // Joining byte pairs keeps the result independent of the host's byte order and of how the data
    // is aligned.
    path[i] = static_cast<char16_t>(ReadLe16(units.data() + 2 * i));
  }
  // A zero unit would end the path early and could not be written back as it was read.
  return FitsEntry(path);
}

void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
  uint8_t le[2];
  WriteLe16(le, value);
  bytes.insert(bytes.end(), le, le + 2);
}

void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  uint8_t le[4];
  WriteLe32(le, value);
  bytes.insert(bytes.end(), le, le + 4);
}

// Used only to reserve memory, so it may run high: one 10-unit path gives 15 + 22 = 37, while a
// file without resume fields needs 31.
size_t EncodedSize(std::span<const PlaylistEntry> entries) {
  size_t size = kHeaderBytesWithResume;
  for (const auto& entry : entries) {
    size += 2 + 2 * entry.path.size();
  }
  return size;
}

}  // namespace

bool EncodePlaylistFile(const PlaylistFileHeader& header, std::span<const PlaylistEntry> entries,
                        std::vector<uint8_t>& bytes) {
  bytes.clear();
  // These checks come before the narrowing casts below: a count of 65536 would otherwise be
  // written as 0 and read back as an empty playlist.
  if (entries.size() > static_cast<size_t>(kMaxPlaylistEntries) ||
      !std::all_of(entries.begin(), entries.end(),
                   [](const PlaylistEntry& entry) { return FitsEntry(entry.path); })) {
    return false;
  }
  bytes.reserve(EncodedSize(entries));
  bytes.insert(bytes.end(), kMagic.begin(), kMagic.end());
  Append16(bytes, static_cast<uint16_t>(entries.size()));
  Append16(bytes, header.currentIndex);
  // The flag decides the layout that follows. Setting it without appending both resume fields
  // would make the decoder take the first path's bytes for them.
  bytes.push_back(header.resume ? kResumeFlag : 0);
  if (header.resume) {
    Append16(bytes, header.loadedIndex);
    // The cast keeps the bit pattern, so -1 is stored as FF FF FF FF and the decoder's cast back
    // to signed yields -1 again.
    Append32(bytes, static_cast<uint32_t>(header.positionSec));
  }
  for (const auto& entry : entries) {
    Append16(bytes, static_cast<uint16_t>(entry.path.size()));
    for (const char16_t unit : entry.path) {
      Append16(bytes, unit);
    }
  }
  return true;
}

// Both outputs are reset before anything is read, so nothing from an earlier playlist survives any
// failure. The indexes are passed on as stored, without being compared with the number of entries.
bool DecodePlaylistFile(std::span<const uint8_t> bytes, PlaylistFileHeader& header,
                        std::vector<PlaylistEntry>& entries) {
  header = PlaylistFileHeader{};
  entries.clear();
  Reader reader(bytes);
  std::span<const uint8_t> magic;
  // The magic goes through Take rather than FieldOrZero, so data shorter than four bytes fails
  // here instead of being treated as a header cut short.
  if (!reader.Take(kMagic.size(), magic) ||
      !std::equal(magic.begin(), magic.end(), kMagic.begin())) {
    return false;
  }
  const auto count = static_cast<uint16_t>(reader.FieldOrZero(2));
  // The rest of the header is not even looked at, so the current index stays 0 and resume stays
  // off. A file that holds just the magic ends here too, as an empty playlist, because its count
  // reads as 0.
  if (count == 0) {
    return true;
  }
  header.currentIndex = static_cast<uint16_t>(reader.FieldOrZero(2));
  // Any non-zero flag turns resume on, though the encoder writes only 1.
  header.resume = reader.FieldOrZero(1) != 0;
  if (header.resume) {
    header.loadedIndex = static_cast<uint16_t>(reader.FieldOrZero(2));
    header.positionSec = static_cast<int32_t>(reader.FieldOrZero(4));
  }
  // A count that claims more entries than the data could hold allocates no more than it has.
  entries.reserve(std::min<size_t>(count, bytes.size() / kSmallestEntryBytes));
  // The counter shares the count's 16-bit type; at the largest count, 65535, it reaches that value
  // and stops without wrapping. Bytes after the last entry are ignored.
  for (uint16_t i = 0; i < count; ++i) {
    PlaylistEntry entry;
    // One bad entry rejects the whole file: the entries read before it are dropped, so the caller
    // does not get a partial list.
    if (!ReadPath(reader, entry.path)) {
      entries.clear();
      header = PlaylistFileHeader{};
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

PlaylistReadResult ReadPlaylistFile(const std::u16string& path, PlaylistFileHeader& header,
                                    std::vector<PlaylistEntry>& entries) {
  std::vector<uint8_t> bytes;
  const int error = ReadFileBytesError(path, bytes, kMaxPlaylistFileBytes);
  // The decoder, which normally resets the outputs, does not run on this path, so they are reset
  // here.
  if (error != 0) {
    header = PlaylistFileHeader{};
    entries.clear();
    const auto status =
        error == ENOENT ? PlaylistReadStatus::kMissing : PlaylistReadStatus::kUnreadable;
    return PlaylistReadResult{status, error};
  }
  const bool valid = DecodePlaylistFile(bytes, header, entries);
  // The error stays 0 even for a broken file, because reading the bytes succeeded and only their
  // content was rejected.
  return PlaylistReadResult{valid ? PlaylistReadStatus::kRead : PlaylistReadStatus::kBroken, 0};
}

// The file write runs only after encoding has succeeded, so a list that cannot be encoded leaves
// an existing playlist file as it was.
bool WritePlaylistFile(const std::u16string& path, const PlaylistFileHeader& header,
                       std::span<const PlaylistEntry> entries) {
  std::vector<uint8_t> bytes;
  return EncodePlaylistFile(header, entries, bytes) && WriteFileAtomically(path, bytes);
}

}  // namespace qv
