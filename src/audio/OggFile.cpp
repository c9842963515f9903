#include "audio/OggFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/FileReader.h"

namespace qv {
namespace {

constexpr int kCurrentLink = -1;
constexpr int kAllLinks = -1;
constexpr int kLittleEndian = 0;
constexpr int kSixteenBitWords = 2;
constexpr int kSigned = 1;
constexpr double kMsPerSecond = 1000.0;
constexpr int kMaxMappedChannels = 8;
constexpr uint32_t kBytesPerSample = 2;

// For each output (WAVE) position, the Vorbis channel that goes there. Vorbis orders the
// channels front left, centre, front right, then the rear and side pairs, and the LFE last;
// WAVE puts left and right first, then centre and LFE, then the rear and side pairs.
using ChannelMap = std::array<int, kMaxMappedChannels>;
constexpr std::array<ChannelMap, kMaxMappedChannels + 1> kVorbisToWave = {{
    {},                        // 0
    {0},                       // 1: mono
    {0, 1},                    // 2: L R
    {0, 2, 1},                 // 3: L C R -> L R C
    {0, 1, 2, 3},              // 4: FL FR RL RR, the same
    {0, 2, 1, 3, 4},           // 5: FL C FR RL RR -> FL FR C RL RR
    {0, 2, 1, 5, 3, 4},        // 6: FL C FR RL RR LFE -> FL FR C LFE RL RR
    {0, 2, 1, 6, 5, 3, 4},     // 7: FL C FR SL SR RC LFE -> FL FR C LFE RC SL SR
    {0, 2, 1, 7, 5, 6, 3, 4},  // 8: FL C FR SL SR RL RR LFE -> FL FR C LFE RL RR SL SR
}};

// libvorbisfile reads through the FileReader. A read that returns nothing must leave errno 0
// at the end of the file and set it on a failure, as libvorbisfile tells the two apart so.
size_t ReadCallback(void* destination, size_t size, size_t count, void* source) {
  auto& reader = *static_cast<FileReader*>(source);
  const uint64_t wanted = static_cast<uint64_t>(size) * count;
  const auto request =
      static_cast<uint32_t>(std::min<uint64_t>(wanted, std::numeric_limits<uint32_t>::max()));
  uint32_t got = 0;
  if (size == 0 || !reader.Read(destination, request, got)) {
    errno = size == 0 ? 0 : EIO;
    return 0;
  }
  errno = 0;
  return got / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  static constexpr FileReader::Origin kOrigins[] = {FileReader::FromBeginning,
                                                    FileReader::FromCurrent, FileReader::FromEnd};
  if (whence < SEEK_SET || whence > SEEK_END) {
    return -1;
  }
  auto& reader = *static_cast<FileReader*>(source);
  return reader.Seek(offset, kOrigins[whence]) == FileReader::kNoPosition ? -1 : 0;
}

long TellCallback(void* source) {
  const uint64_t position = static_cast<FileReader*>(source)->Seek(0, FileReader::FromCurrent);
  return position == FileReader::kNoPosition ? -1 : static_cast<long>(position);
}

uint32_t ClampToFrames(double frames) {
  return static_cast<uint32_t>(
      std::clamp(frames, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max())));
}

}  // namespace

void VorbisToWaveOrder(uint8_t* pcm, uint32_t bytes, int channels) {
  if (channels < 3 || channels > kMaxMappedChannels || channels == 4) {
    return;
  }
  const ChannelMap& map = kVorbisToWave[static_cast<size_t>(channels)];
  const uint32_t frameBytes = kBytesPerSample * static_cast<uint32_t>(channels);
  std::array<uint8_t, kMaxMappedChannels * kBytesPerSample> frame{};
  for (uint32_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
    std::memcpy(frame.data(), pcm + at, frameBytes);
    for (int channel = 0; channel < channels; ++channel) {
      std::memcpy(pcm + at + kBytesPerSample * static_cast<uint32_t>(channel),
                  frame.data() + kBytesPerSample * static_cast<uint32_t>(map[channel]),
                  kBytesPerSample);
    }
  }
}

OggFile::~OggFile() {
  ov_clear(&vorbis_);  // no close callback: the reader stays with its owner
}

std::unique_ptr<OggFile> OggFile::Open(FileReader& reader) {
  if (!reader.IsOpen() || reader.Seek(0, FileReader::FromBeginning) != 0) {
    return nullptr;
  }
  const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
  std::unique_ptr<OggFile> file(new OggFile());
  // A failed open clears the state itself; clearing it again is harmless.
  if (ov_open_callbacks(&reader, &file->vorbis_, nullptr, 0, callbacks) < 0) {
    return nullptr;
  }
  return file;
}

int OggFile::Read(uint8_t* destination, uint32_t capacity, uint32_t& bytesRead, int& link,
                  uint32_t minimumCapacity) {
  bytesRead = 0;
  if (capacity < minimumCapacity || capacity == 0) {
    return kOggReadTooSmall;
  }
  const int length = static_cast<int>(std::min<uint32_t>(capacity, INT_MAX));
  link = 0;
  const long result = ov_read(&vorbis_, reinterpret_cast<char*>(destination), length, kLittleEndian,
                              kSixteenBitWords, kSigned, &link);
  if (result < 0) {
    return kOggReadError;
  }
  if (result == 0) {
    return kOggReadEnd;
  }
  bytesRead = static_cast<uint32_t>(result);
  if (const vorbis_info* info = ov_info(&vorbis_, link)) {
    VorbisToWaveOrder(destination, bytesRead, info->channels);
  }
  return kOggReadOk;
}

bool OggFile::OneRate() {
  const vorbis_info* first = ov_info(&vorbis_, 0);
  if (first == nullptr) {
    return false;
  }
  for (long link = 1; link < ov_streams(&vorbis_); ++link) {
    const vorbis_info* info = ov_info(&vorbis_, static_cast<int>(link));
    if (info == nullptr || info->rate != first->rate) {
      return false;
    }
  }
  return true;
}

// Positions are samples where every link has one rate, and time where links differ.
bool OggFile::SeekMs(int64_t ms) {
  if (OneRate()) {
    const vorbis_info* first = ov_info(&vorbis_, 0);
    return ov_pcm_seek(&vorbis_, ms * first->rate / static_cast<int64_t>(kMsPerSecond)) == 0;
  }
  return ov_time_seek(&vorbis_, static_cast<double>(ms) / kMsPerSecond) == 0;
}

uint32_t OggFile::TellFrames(uint32_t rate) {
  if (OneRate()) {
    return ClampToFrames(static_cast<double>(std::max<ogg_int64_t>(ov_pcm_tell(&vorbis_), 0)));
  }
  return ClampToFrames(std::max(ov_time_tell(&vorbis_), 0.0) * rate);
}

uint32_t OggFile::TotalFrames(uint32_t rate) {
  // A negative total is libvorbisfile's error code (an unseekable stream), not a length.
  if (OneRate()) {
    return ClampToFrames(
        static_cast<double>(std::max<ogg_int64_t>(ov_pcm_total(&vorbis_, kAllLinks), 0)));
  }
  return ClampToFrames(std::max(ov_time_total(&vorbis_, kAllLinks), 0.0) * rate);
}

std::optional<OggStreamInfo> OggFile::Info(int link) {
  const vorbis_info* vorbis = ov_info(&vorbis_, link);
  if (vorbis == nullptr) {
    return std::nullopt;
  }
  OggStreamInfo info;
  info.channels = vorbis->channels;
  info.sampleRate = static_cast<int32_t>(std::clamp<long>(vorbis->rate, 0, INT32_MAX));
  info.nominalBitrate =
      static_cast<int32_t>(std::clamp<long>(vorbis->bitrate_nominal, INT32_MIN, INT32_MAX));
  return info;
}

std::optional<PcmFormat> OggFile::Format(int link) {
  const auto info = Info(link);
  if (!info || info->channels <= 0 || info->sampleRate <= 0) {
    return std::nullopt;
  }
  constexpr uint16_t kBits = 16;
  return PcmFormat{static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->sampleRate),
                   kBits};
}

}  // namespace qv
