#include "audio/WavLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/FileReader.h"

namespace qv {
namespace {

constexpr uint32_t FourCc(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

constexpr uint32_t kRiff = FourCc("RIFF");
constexpr uint32_t kRf64 = FourCc("RF64");
constexpr uint32_t kBw64 = FourCc("BW64");
constexpr uint32_t kWave = FourCc("WAVE");
constexpr uint32_t kDs64 = FourCc("ds64");
constexpr uint32_t kFmt = FourCc("fmt ");
constexpr uint32_t kFact = FourCc("fact");
constexpr uint32_t kData = FourCc("data");

constexpr uint32_t kRiffHeaderBytes = 12;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kFactBodyBytes = 4;
// A "fmt " body is 16 fixed bytes, a 16-bit extra size and at most that many extra bytes.
constexpr uint64_t kMaxFormatBytes = 18 + 0xFFFF;
// In RF64 and BW64 files a 32-bit size of all ones stands for the 64-bit size in "ds64".
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
// "ds64": RIFF size, data size and sample count (8 bytes each), then a table of the other
// chunks beyond 4 GB: a count (4 bytes) and entries of identifier (4) and size (8).
constexpr uint64_t kDs64FixedBytes = 28;
constexpr uint64_t kDs64DataSizeOffset = 8;
constexpr uint64_t kDs64SampleCountOffset = 16;
constexpr uint64_t kDs64TableCountOffset = 24;
constexpr uint64_t kDs64EntryBytes = 12;
// The byte search reads the file in blocks of this size.
constexpr uint32_t kSearchBlockBytes = 65536;
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;

// Chunk identifiers are four printable ASCII characters; anything else means the walk has
// lost its way (a wrong size, or junk between chunks).
bool IsChunkId(const uint8_t* bytes) {
  return std::all_of(bytes, bytes + 4, [](uint8_t byte) {
    return byte >= kFirstPrintable && byte <= kLastPrintable;
  });
}

class ChunkWalker {
 public:
  explicit ChunkWalker(FileReader& reader) : reader_(reader), fileSize_(reader.Size()) {}

  std::optional<WavLayout> Walk();

 private:
  bool IsChunkIdAt(uint64_t offset);
  bool ReadFileHeader(uint64_t& firstChunk);
  bool ReadDs64(uint64_t body, uint64_t size);
  uint64_t ChunkSize(uint32_t id, uint32_t declared) const;
  uint64_t NextChunk(uint64_t body, uint64_t size);
  bool ReadFormat(uint64_t body, uint64_t size);
  bool ReadFact(uint64_t body, uint64_t size);
  void TakeData(uint64_t body, uint64_t size);
  bool SearchDataBytes(uint64_t from);

  FileReader& reader_;
  const uint64_t fileSize_;
  bool sizesInDs64_ = false;
  uint64_t ds64DataSize_ = 0;
  uint64_t ds64SampleCount_ = 0;
  std::map<uint32_t, uint64_t> ds64Sizes_;
  WavLayout layout_;
  bool haveFormat_ = false;
  bool haveData_ = false;
};

bool ChunkWalker::IsChunkIdAt(uint64_t offset) {
  uint8_t id[4];
  return offset + sizeof id <= fileSize_ && reader_.ReadAt(offset, id, sizeof id) && IsChunkId(id);
}

bool ChunkWalker::ReadFileHeader(uint64_t& firstChunk) {
  uint8_t header[kRiffHeaderBytes];
  if (!reader_.ReadAt(0, header, sizeof header) || ReadLe32(header + 8) != kWave) {
    return false;
  }
  const uint32_t form = ReadLe32(header);
  firstChunk = kRiffHeaderBytes;
  if (form == kRiff) {
    return true;
  }
  if (form != kRf64 && form != kBw64) {
    return false;
  }
  // The large sizes come first of all, in "ds64"; without it the file is walked as RIFF and a
  // data chunk of unknown size plays to the end of the file.
  uint8_t chunk[kChunkHeaderBytes];
  if (!reader_.ReadAt(firstChunk, chunk, sizeof chunk) || ReadLe32(chunk) != kDs64) {
    return true;
  }
  const uint64_t size = ReadLe32(chunk + 4);
  if (!ReadDs64(firstChunk + kChunkHeaderBytes, size)) {
    return false;
  }
  firstChunk = NextChunk(firstChunk + kChunkHeaderBytes, size);
  return true;
}

bool ChunkWalker::ReadDs64(uint64_t body, uint64_t size) {
  if (size < kDs64FixedBytes || body + size > fileSize_) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, kMaxFormatBytes)));
  if (!reader_.ReadAt(body, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    return false;
  }
  sizesInDs64_ = true;
  ds64DataSize_ = ReadLe64(bytes.data() + kDs64DataSizeOffset);
  ds64SampleCount_ = ReadLe64(bytes.data() + kDs64SampleCountOffset);
  const uint64_t entries = ReadLe32(bytes.data() + kDs64TableCountOffset);
  // Only the entries the chunk really holds are read, whatever the count says.
  const uint64_t held = (bytes.size() - kDs64FixedBytes) / kDs64EntryBytes;
  for (uint64_t i = 0; i < std::min(entries, held); ++i) {
    const uint8_t* entry = bytes.data() + kDs64FixedBytes + i * kDs64EntryBytes;
    ds64Sizes_.emplace(ReadLe32(entry), ReadLe64(entry + 4));
  }
  return true;
}

uint64_t ChunkWalker::ChunkSize(uint32_t id, uint32_t declared) const {
  if (!sizesInDs64_ || declared != kSizeInDs64) {
    return declared;
  }
  if (id == kData) {
    return ds64DataSize_;
  }
  const auto entry = ds64Sizes_.find(id);
  return entry != ds64Sizes_.end() ? entry->second : declared;
}

// A chunk of odd size is followed by a pad byte. Some writers leave it out: when the byte
// after the pad does not begin a chunk but the pad byte itself does, the pad is missing.
uint64_t ChunkWalker::NextChunk(uint64_t body, uint64_t size) {
  const uint64_t end = body + size;
  if ((size & 1) == 0) {
    return end;
  }
  if (!IsChunkIdAt(end + 1) && IsChunkIdAt(end)) {
    return end;
  }
  return end + 1;
}

bool ChunkWalker::ReadFormat(uint64_t body, uint64_t size) {
  if (size > kMaxFormatBytes) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!reader_.ReadAt(body, bytes.data(), static_cast<uint32_t>(size))) {
    return false;
  }
  auto format = ParseWaveFormat(bytes);
  // A body too short for its fixed fields, a layout the output cannot play, or fields that
  // would divide by zero later are refused like any other broken header.
  if (!format || format->blockAlign == 0 || format->blockAlign > WavLayout::kMaxBlockAlign ||
      format->channels == 0 || format->channels > WavLayout::kMaxChannels ||
      format->samplesPerSec == 0) {
    return false;
  }
  layout_.format = std::move(*format);
  haveFormat_ = true;
  return true;
}

bool ChunkWalker::ReadFact(uint64_t body, uint64_t size) {
  uint8_t count[kFactBodyBytes];
  if (size != kFactBodyBytes || !reader_.ReadAt(body, count, sizeof count)) {
    return false;
  }
  const uint32_t samples = ReadLe32(count);
  layout_.factSamples = sizesInDs64_ && samples == kSizeInDs64 ? ds64SampleCount_ : samples;
  return true;
}

// A data chunk claiming more than the file holds plays what the file holds.
void ChunkWalker::TakeData(uint64_t body, uint64_t size) {
  layout_.dataStart = body;
  layout_.dataSize = std::min(size, fileSize_ - std::min(body, fileSize_));
  haveData_ = true;
}

std::optional<WavLayout> ChunkWalker::Walk() {
  uint64_t at = 0;
  if (!ReadFileHeader(at)) {
    return std::nullopt;
  }
  bool lost = false;
  while (!(haveFormat_ && haveData_) && at + kChunkHeaderBytes <= fileSize_) {
    uint8_t header[kChunkHeaderBytes];
    if (!reader_.ReadAt(at, header, sizeof header)) {
      return std::nullopt;
    }
    if (!IsChunkId(header)) {
      lost = true;
      break;
    }
    const uint32_t id = ReadLe32(header);
    const uint64_t body = at + kChunkHeaderBytes;
    const uint64_t size = ChunkSize(id, ReadLe32(header + 4));
    if (id == kData) {
      // The samples may run to the end of the file, beyond what the size says; an empty data
      // chunk is passed over.
      if (size != 0 && !haveData_) {
        TakeData(body, size);
      }
    } else if (body + size > fileSize_) {
      lost = true;
      break;
    } else if (id == kFmt && !haveFormat_) {
      if (!ReadFormat(body, size)) {
        return std::nullopt;
      }
    } else if (id == kFact && !ReadFact(body, size)) {
      return std::nullopt;
    }
    at = NextChunk(body, size);
  }
  if (!haveFormat_) {
    return std::nullopt;
  }
  if (!haveData_ && lost && !SearchDataBytes(at)) {
    return std::nullopt;
  }
  if (!haveData_) {
    return std::nullopt;
  }
  return layout_;
}

// The last resort for files whose chunk sizes are broken: "data" at any byte position from
// `from` on, followed by its size; an empty one is passed over.
bool ChunkWalker::SearchDataBytes(uint64_t from) {
  static constexpr uint8_t kDataId[] = {'d', 'a', 't', 'a'};
  std::vector<uint8_t> block(kSearchBlockBytes);
  uint64_t blockStart = from;
  while (blockStart + kChunkHeaderBytes <= fileSize_) {
    const auto count =
        static_cast<uint32_t>(std::min<uint64_t>(block.size(), fileSize_ - blockStart));
    if (!reader_.ReadAt(blockStart, block.data(), count)) {
      return false;
    }
    for (uint32_t i = 0; i + kChunkHeaderBytes <= count; ++i) {
      if (std::memcmp(block.data() + i, kDataId, sizeof kDataId) != 0) {
        continue;
      }
      const uint64_t size = ChunkSize(kData, ReadLe32(block.data() + i + 4));
      if (size != 0) {
        TakeData(blockStart + i + kChunkHeaderBytes, size);
        return true;
      }
    }
    // The next block overlaps this one by a chunk header, so nothing across the seam is missed.
    blockStart += count - (kChunkHeaderBytes - 1);
  }
  return false;
}

}  // namespace

std::optional<WavLayout> ReadWavLayout(FileReader& reader) {
  return ChunkWalker(reader).Walk();
}

}  // namespace qv
