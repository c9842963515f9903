#include "audio/OggDecoder.h"

#include <algorithm>
#include <limits>

#include "audio/OggFile.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr int32_t kBitsPerKilobit = 1000;
constexpr int64_t kMsPerSecond = 1000;

uint32_t ClampToFrames(int64_t frames) {
  return static_cast<uint32_t>(
      std::clamp<int64_t>(frames, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

OggDecoder::OggDecoder() = default;

OggDecoder::~OggDecoder() {
  Close();
}

bool OggDecoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  Close();
  file_ = OggOpen(path);
  OggStreamInfo stream;
  const int64_t total = OggTotal(file_.get());
  if (total == 0 || !OggInfo(file_.get(), stream)) {
    Close();
    return false;
  }
  totalSamples = ClampToFrames(total);
  info = StreamInfo{};
  info.channels = stream.channels;
  info.sampleRate = stream.sampleRate;
  info.bitrateKbps = std::max(stream.nominalBitrate, 0) / kBitsPerKilobit;
  sampleRate_ = stream.sampleRate;
  return true;
}

// Slots of 4096 bytes or more collect reads until less than 4096 bytes of them are free, and
// the unfilled tail is not played. Smaller slots (mono 16-bit at 11025 Hz or less gets
// 2048-byte slots) could never be read into under that rule, so for them the threshold is
// their own size: they are read into while empty and submitted after one read.
uint32_t OggDecoder::ReadThreshold(uint32_t capacity) {
  return std::min(kOggMinReadBytes, capacity);
}

void OggDecoder::SubmitFullSlot(DecodeHost& host) {
  if (host.HoldsBuffer()) {
    const DecodeHost::Buffer& held = host.HeldBuffer();
    if (held.FreeBytes() < ReadThreshold(held.capacity)) {
      host.SubmitHeldBuffer();
    }
  }
}

std::optional<DecodeResult> OggDecoder::ReadIntoSlot(DecodeHost& host, DecodeHost::Buffer& buffer) {
  ScopedLock guard(host.DecoderLock());
  if (host.TakePendingSeek()) {
    return std::nullopt;
  }
  uint32_t got = 0;
  const int result = OggRead(file_.get(), buffer.FreeSpace(), buffer.FreeBytes(), got,
                             ReadThreshold(buffer.capacity));
  host.ApplyPreamp(buffer.FreeSpace(), got);
  buffer.filled += got;
  if (result == kOggReadError) {
    return DecodeResult::Failed;
  }
  // At the end the partly filled slot stays held; the engine's drain submits it.
  return result == kOggReadEnd ? std::optional(DecodeResult::Ended) : std::nullopt;
}

DecodeResult OggDecoder::DecodeStep(DecodeHost& host) {
  for (;;) {
    if (host.StopRequested()) {
      return DecodeResult::Stopped;
    }
    SubmitFullSlot(host);
    if (!host.HoldsBuffer()) {
      host.HeldBuffer();  // waits for a free slot, during which a seek may have come
      if (host.SeekPending()) {
        continue;
      }
    }
    DecodeHost::Buffer& buffer = host.HeldBuffer();
    if (buffer.capacity == 0) {
      continue;  // the output went away; the stop check ends the step
    }
    if (const auto finished = ReadIntoSlot(host, buffer)) {
      return *finished;
    }
  }
}

std::optional<uint32_t> OggDecoder::Seek(int32_t ms) {
  const int64_t target = static_cast<int64_t>(ms) * sampleRate_ / kMsPerSecond;
  if (!OggSeek(file_.get(), target)) {
    return std::nullopt;
  }
  // Where Tremor actually landed, which is what the position display counts from.
  return ClampToFrames(OggTell(file_.get()));
}

bool OggDecoder::Rewind() {
  return file_ != nullptr && OggSeek(file_.get(), 0);
}

void OggDecoder::Close() {
  file_.reset();
  sampleRate_ = 0;
}

}  // namespace qv
