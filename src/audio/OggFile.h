#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "audio/PcmFormat.h"

namespace qv {

class FileReader;

// OggRead's results.
constexpr int kOggReadError = -2;    // no file, or libvorbisfile reported an error (a hole too)
constexpr int kOggReadTooSmall = 1;  // the capacity is below the minimum; nothing was read
constexpr int kOggReadEnd = 2;       // the stream has ended
constexpr int kOggReadOk = 0;

// Reads are refused into less room than this, unless the caller asks for less.
constexpr uint32_t kOggMinReadBytes = 4096;

// What libvorbisfile reports about one logical stream (link) of the file.
struct OggStreamInfo {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t nominalBitrate = 0;  // bits per second; 0 or negative when the stream gives none
};

// libvorbisfile's decoder state for one Ogg Vorbis file, read through a FileReader that the
// caller has opened and keeps open (and closes) itself. Releasing the state leaves the reader
// alone.
class OggFile {
 public:
  ~OggFile();
  OggFile(const OggFile&) = delete;
  OggFile& operator=(const OggFile&) = delete;

  // The file open in reader as Ogg Vorbis; null when libvorbisfile does not accept it.
  static std::unique_ptr<OggFile> Open(FileReader& reader);

  // Decodes interleaved 16-bit little-endian PCM into destination, with the channels of a
  // multichannel stream moved from Vorbis order into the output's (WAVE) order. bytesRead
  // receives the count (fewer bytes than there is room for may come); link the logical
  // stream they belong to. Result as the kOggRead constants.
  int Read(uint8_t* destination, uint32_t capacity, uint32_t& bytesRead, int& link,
           uint32_t minimumCapacity = kOggMinReadBytes);

  // Repositions to ms into the file; false when libvorbisfile refuses.
  bool SeekMs(int64_t ms);
  // The position in sample frames at `rate` (the rate the output runs at).
  uint32_t TellFrames(uint32_t rate);
  // The whole file's length in sample frames at `rate`, every link included (0 when it
  // cannot be told).
  uint32_t TotalFrames(uint32_t rate);

  // The format of link, or of the current one for -1.
  std::optional<OggStreamInfo> Info(int link = -1);
  std::optional<PcmFormat> Format(int link = -1);

 private:
  OggFile() = default;

  // True when every link plays at the rate of the first, so positions are exact in samples.
  bool OneRate();

  OggVorbis_File vorbis_{};
};

// Moves the interleaved 16-bit frames of a Vorbis stream of `channels` channels (3 to 8) from
// Vorbis order into WAVE order; other channel counts need no move.
void VorbisToWaveOrder(uint8_t* pcm, uint32_t bytes, int channels);

}  // namespace qv
