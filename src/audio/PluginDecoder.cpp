#include "audio/PluginDecoder.h"

#include <cstdint>
#include <limits>

#include "audio/PcmSamples.h"
#include "audio/PluginHost.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr double kSecondsPerMs = 0.001;
constexpr int32_t kDecodeRefused = 0;
constexpr int32_t kDecodeMoreFollows = 0;
constexpr int32_t kDecodeLastBuffer = 1;

// Frames for a time, in double precision and truncated; a plug-in's absurd values give the
// largest count rather than an overflowing conversion.
uint32_t FramesFor(int32_t sampleRate, int32_t ms) {
  const double frames = static_cast<double>(sampleRate) * ms * kSecondsPerMs;
  constexpr auto kMaxFrames = std::numeric_limits<uint32_t>::max();
  return frames >= static_cast<double>(kMaxFrames) ? kMaxFrames : static_cast<uint32_t>(frames);
}

}  // namespace

PluginDecoder::PluginDecoder(PluginHost& plugins) : plugins_(plugins) {}

PluginDecoder::~PluginDecoder() {
  Close();
}

bool PluginDecoder::IsPlayable(const PluginStreamInfo& info) {
  return info.channels >= 1 && info.channels <= kMaxChannels && info.sampleRate >= 1 &&
         info.sampleRate <= kMaxSampleRate && IsPipelineWidth(info.bitsPerSample) &&
         info.durationMs >= 0;
}

bool PluginDecoder::OpenWith(int index, const std::u16string& path, PluginStreamInfo& stream) {
  stream = PluginStreamInfo{};
  serving_ = index;
  streams_ = plugins_.StreamTable(index);
  if (streams_ != nullptr) {
    stream_ = streams_->OpenStream(path.c_str(), &stream);
    if (stream_ == nullptr) {
      serving_ = -1;
      streams_ = nullptr;
      return false;
    }
  } else if (plugins_.Table(index)->OpenFile(path.c_str(), &stream) == 0) {
    serving_ = -1;
    return false;
  }
  // Deliberate hardening: a plug-in that accepts the file but describes a stream the output
  // cannot play (or that would divide by zero) has the file closed again, and the next
  // plug-in gets its turn.
  if (!IsPlayable(stream)) {
    CloseServing();
    return false;
  }
  return true;
}

int32_t PluginDecoder::StartServing() const {
  return stream_ != nullptr ? streams_->StartStream(stream_) : ServingTable()->StartDecoding();
}

int32_t PluginDecoder::DecodeServing(PluginBuffer& buffer) const {
  return stream_ != nullptr ? streams_->DecodeStream(stream_, &buffer)
                            : ServingTable()->DecodeInto(&buffer);
}

int32_t PluginDecoder::SeekServing(int32_t ms) const {
  return stream_ != nullptr ? streams_->SeekStream(stream_, ms) : ServingTable()->SeekMs(ms);
}

void PluginDecoder::RewindServing() const {
  if (stream_ != nullptr) {
    streams_->RewindStream(stream_);
  } else {
    ServingTable()->Rewind();
  }
}

// Closes only this decoder's file: with a handle nothing another engine has open is touched.
void PluginDecoder::CloseServing() {
  if (stream_ != nullptr) {
    streams_->CloseStream(stream_);
  } else if (const DecoderPluginTable* table = ServingTable()) {
    table->CloseFile();
  }
  stream_ = nullptr;
  streams_ = nullptr;
  serving_ = -1;
}

bool PluginDecoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  Close();
  for (int index = 0; index < plugins_.Count(); ++index) {
    PluginStreamInfo stream;
    if (!plugins_.Has(index, QV_PLUGIN_CAN_DECODE) || !OpenWith(index, path, stream)) {
      continue;
    }
    info = StreamInfo{};
    info.channels = stream.channels;
    info.sampleRate = stream.sampleRate;
    info.bitrateKbps = stream.bitrateKbps;
    totalSamples = FramesFor(stream.sampleRate, stream.durationMs);
    bitsPerSample_ = stream.bitsPerSample;
    sampleRate_ = stream.sampleRate;
    return true;
  }
  return false;
}

const DecoderPluginTable* PluginDecoder::ServingTable() const {
  return plugins_.Table(serving_);
}

bool PluginDecoder::ServingHas(uint32_t capability) const {
  return plugins_.Has(serving_, capability);
}

DecodeResult PluginDecoder::DecodeStep(DecodeHost& host) {
  if (ServingTable() == nullptr || StartServing() == kDecodeRefused) {
    return DecodeResult::Failed;
  }
  const bool preamp = !ServingHas(QV_PLUGIN_APPLIES_EQUALIZER);
  while (!host.StopRequested()) {
    DecodeHost::Buffer& buffer = host.HeldBuffer();
    // What the plug-in may write is taken from the slot, not read back from its record.
    uint8_t* const start = buffer.FreeSpace();
    const uint32_t capacity = buffer.FreeBytes();
    PluginBuffer out{start, capacity, 0};
    int32_t result = kDecodeMoreFollows;
    {
      ScopedLock guard(host.DecoderLock());
      if (host.TakePendingSeek()) {
        continue;
      }
      result = DecodeServing(out);
    }
    // Besides -1, a result outside the three defined ones and a count beyond the capacity
    // are plug-in faults too; nothing of such a buffer is played (hardening).
    if ((result != kDecodeMoreFollows && result != kDecodeLastBuffer) || out.filled > capacity) {
      return DecodeResult::Failed;
    }
    if (preamp) {
      host.ApplyPreamp(start, out.filled);
    }
    buffer.filled += out.filled;
    host.SubmitHeldBuffer();
    if (result == kDecodeLastBuffer) {
      return DecodeResult::Ended;
    }
  }
  return DecodeResult::Stopped;
}

std::optional<uint32_t> PluginDecoder::Seek(int32_t ms) {
  if (ServingTable() == nullptr || !ServingHas(QV_PLUGIN_CAN_SEEK)) {
    return std::nullopt;
  }
  const int32_t reached = SeekServing(ms);
  // -1 is the plug-in's failure; any other negative time is nonsense and fails the same way.
  if (reached < 0) {
    return std::nullopt;
  }
  return FramesFor(sampleRate_, reached);
}

bool PluginDecoder::Rewind() {
  if (ServingTable() != nullptr) {
    RewindServing();
  }
  return false;
}

void PluginDecoder::OnEqualizerChanged(const EqualizerSettings& equalizer) {
  plugins_.SetEqualizer(equalizer);
}

void PluginDecoder::Close() {
  CloseServing();
  bitsPerSample_ = 0;
  sampleRate_ = 0;
}

}  // namespace qv
