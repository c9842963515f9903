#include "audio/OggDecoder.h"

#include <algorithm>
#include <cstring>

#include "audio/FileReader.h"
#include "audio/OggFile.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr int32_t kBitsPerKilobit = 1000;

}  // namespace

OggDecoder::OggDecoder(FileReader& reader) : reader_(reader) {}

OggDecoder::~OggDecoder() {
  Close();
}

bool OggDecoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  Close();
  if (!reader_.Open(path)) {
    return false;
  }
  file_ = OggFile::Open(reader_);
  const auto stream = file_ ? file_->Info() : std::nullopt;
  const auto format = file_ ? file_->Format() : std::nullopt;
  const uint32_t total = format ? file_->TotalFrames(format->sampleRate) : 0;
  if (!stream || !format || total == 0) {
    Close();
    return false;
  }
  totalSamples = total;
  info = StreamInfo{};
  info.channels = format->channels;
  info.sampleRate = static_cast<int32_t>(format->sampleRate);
  info.bitrateKbps = std::max(stream->nominalBitrate, 0) / kBitsPerKilobit;
  openFormat_ = *format;
  outputFormat_ = *format;
  return true;
}

// Slots of 4096 bytes or more collect reads until less than 4096 bytes of them are free, and
// the unfilled tail is not played. Smaller slots (mono 16-bit at 11025 Hz or less gets
// 2048-byte slots) could never be read into under that rule, so for them the threshold is
// their own size: they are read into while empty and submitted after one read.
uint32_t OggDecoder::ReadThreshold(uint32_t capacity) {
  return std::min(kOggMinReadBytes, capacity);
}

void OggDecoder::SubmitFullSlot(DecodeHost& host) const {
  if (!host.HoldsBuffer()) {
    return;
  }
  const DecodeHost::Buffer& held = host.HeldBuffer();
  // Samples waiting for the slot go in whole sample frames; a slot that cannot take one more
  // frame of them is full too.
  const uint32_t needed = waiting_.empty()
                              ? ReadThreshold(held.capacity)
                              : std::min<uint32_t>(outputFormat_.BlockAlign(), held.capacity);
  if (held.FreeBytes() < needed) {
    host.SubmitHeldBuffer();
  }
}

void OggDecoder::Deliver(DecodeHost& host, DecodeHost::Buffer& buffer, const uint8_t* bytes,
                         uint32_t count) {
  std::memcpy(buffer.FreeSpace(), bytes, count);
  host.ApplyPreamp(buffer.FreeSpace(), count);
  buffer.filled += count;
}

std::optional<DecodeResult> OggDecoder::ReadIntoSlot(DecodeHost& host, DecodeHost::Buffer& buffer) {
  ScopedLock guard(host.DecoderLock());
  if (host.TakePendingSeek()) {
    return std::nullopt;
  }
  if (!waiting_.empty()) {
    const uint32_t room = buffer.FreeBytes() - buffer.FreeBytes() % outputFormat_.BlockAlign();
    const auto count = static_cast<uint32_t>(std::min<size_t>(waiting_.size(), room));
    Deliver(host, buffer, waiting_.data(), count);
    waiting_.erase(waiting_.begin(), waiting_.begin() + count);
    return std::nullopt;
  }
  uint32_t got = 0;
  int link = 0;
  const int result = file_->Read(buffer.FreeSpace(), buffer.FreeBytes(), got, link,
                                 ReadThreshold(buffer.capacity));
  if (result == kOggReadError) {
    return DecodeResult::Failed;
  }
  if (result == kOggReadEnd) {
    return DecodeResult::Ended;  // the partly filled slot is submitted by the drain
  }
  const auto format = file_->Format(link);
  if (got > 0 && format && !(*format == outputFormat_)) {
    // A link in another format: its first samples wait for the output to be reopened.
    waiting_.assign(buffer.FreeSpace(), buffer.FreeSpace() + got);
    nextFormat_ = *format;
    return DecodeResult::FormatChanged;
  }
  host.ApplyPreamp(buffer.FreeSpace(), got);
  buffer.filled += got;
  return std::nullopt;
}

DecodeResult OggDecoder::DecodeStep(DecodeHost& host) {
  if (!file_) {
    return DecodeResult::Failed;
  }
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
  if (!file_ || !file_->SeekMs(std::max(ms, 0))) {
    return std::nullopt;
  }
  // Where libvorbisfile actually landed, which is what the position display counts from.
  return file_->TellFrames(outputFormat_.sampleRate);
}

bool OggDecoder::Rewind() {
  if (!file_ || !file_->SeekMs(0)) {
    return false;
  }
  outputFormat_ = openFormat_;
  return true;
}

void OggDecoder::ResetRunningState() {
  waiting_.clear();
}

void OggDecoder::BeginRun(const EqualizerSettings& /*equalizer*/) {
  outputFormat_ = openFormat_;
}

void OggDecoder::AcceptFormat() {
  outputFormat_ = nextFormat_;
}

void OggDecoder::Close() {
  file_.reset();
  reader_.Close();
  openFormat_ = PcmFormat{};
  outputFormat_ = PcmFormat{};
  nextFormat_ = PcmFormat{};
  waiting_.clear();
}

}  // namespace qv
