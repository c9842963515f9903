#pragma once

#include <tremor/ivorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Tremor's file-level decoder state for one open Ogg Vorbis file. Tremor owns the FILE it was
// attached to and closes it when the state is released, which happens exactly once, here.
class OggFile {
 public:
  OggFile() = default;
  ~OggFile();
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  // Hands stream to Tremor's full open (or its test-open when testOnly). On success Tremor
  // owns the stream; on failure it stays with the caller, who must close it.
  bool Attach(std::FILE* stream, bool testOnly);

  OggVorbis_File* Vorbis() { return &vorbis_; }

  // True when logical stream link has the channels and rate of the stream current at open,
  // the format the output was opened with.
  bool LinkMatchesOpenFormat(int link);

 private:
  OggVorbis_File vorbis_{};
  bool attached_ = false;
  long openChannels_ = 0;
  long openRate_ = 0;
};

// OggRead's results.
constexpr int kOggReadError = -2;    // no file, or Tremor reported an error (a hole included)
constexpr int kOggReadTooSmall = 1;  // the capacity is below the minimum; nothing was read
constexpr int kOggReadEnd = 2;       // the stream has ended
constexpr int kOggReadOk = 0;

// Reads are refused into less room than this, unless the caller asks for less.
constexpr uint32_t kOggMinReadBytes = 4096;

// What Tremor reports about the current logical stream.
struct OggStreamInfo {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t nominalBitrate = 0;  // bits per second; 0 or negative when the stream gives none
};

// True when Tremor's test-open accepts path as Ogg Vorbis; nothing stays open.
bool OggTest(const std::u16string& path);

// Opens path for decoding; null when it cannot be opened or Tremor refuses it.
std::unique_ptr<OggFile> OggOpen(const std::u16string& path);

// Decodes interleaved 16-bit little-endian PCM into destination; bytesRead receives the count
// (Tremor may deliver fewer bytes than there is room for). Result as the kOggRead constants.
int OggRead(OggFile* file, uint8_t* destination, uint32_t capacity, uint32_t& bytesRead,
            uint32_t minimumCapacity = kOggMinReadBytes);

// Repositions to a PCM sample frame; false when Tremor refuses.
bool OggSeek(OggFile* file, int64_t frame);

// The current PCM sample frame (0 without a file).
int64_t OggTell(OggFile* file);

// Sample frames of the whole file, every logical stream included (0 without a file or when
// Tremor cannot tell).
int64_t OggTotal(OggFile* file);

// The format of the current logical stream.
bool OggInfo(OggFile* file, OggStreamInfo& info);

// The comment strings ("NAME=value", not terminated) of the current logical stream; they
// stay valid while the file is open.
std::vector<std::string_view> OggComments(OggFile* file);

}  // namespace qv
