#include "audio/WavDecoder.h"

#include <algorithm>
#include <limits>

#include "audio/FileReader.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr int kBitsPerByte = 8;
constexpr double kSecondsPerMs = 0.001;
constexpr uint32_t kMaxFrame = std::numeric_limits<uint32_t>::max();

uint32_t ClampToFrames(uint64_t frames) {
  return static_cast<uint32_t>(std::min<uint64_t>(frames, kMaxFrame));
}

}  // namespace

WavDecoder::WavDecoder(FileReader& reader) : reader_(reader) {}

WavDecoder::~WavDecoder() {
  Close();
}

bool WavDecoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  if (!reader_.Open(path)) {
    return false;
  }
  if (!Parse(totalSamples)) {
    Close();
    return false;
  }
  info = StreamInfo{};
  info.channels = output_.channels;
  info.sampleRate = static_cast<int32_t>(output_.sampleRate);
  info.bitrateKbps = static_cast<int32_t>(source_.avgBytesPerSec * 8u / 1000u);
  dataPosition_ = 0;
  return true;
}

bool WavDecoder::Parse(uint32_t& totalSamples) {
  auto layout = ReadWavLayout(reader_);
  if (!layout) {
    return false;
  }
  layout_ = std::move(*layout);
  if (!ChooseOutputFormat()) {
    return false;
  }
  totalSamples = ClampToFrames(TotalSamples());
  if (!IsPassThrough()) {
    conversion_ = OpenConversionStream(source_, output_);
    if (!conversion_) {
      return false;
    }
    staging_.assign(kStagingBytes, 0);
  }
  return reader_.Seek(static_cast<int64_t>(layout_.dataStart), FileReader::FromBeginning) ==
         layout_.dataStart;
}

bool WavDecoder::IsPassThrough() const {
  return source_.formatTag == kWaveFormatPcm &&
         (source_.bitsPerSample == 8 || source_.bitsPerSample == 16);
}

bool WavDecoder::ChooseOutputFormat() {
  if (IsPassThrough()) {
    output_ = PcmFormat{source_.channels, source_.samplesPerSec, source_.bitsPerSample};
    return true;
  }
  // Converted sources need the byte rate for their duration and seeking.
  if (source_.avgBytesPerSec == 0) {
    return false;
  }
  const auto suggested = SuggestPcmFormat(source_);
  if (!suggested) {
    return false;
  }
  output_ = *suggested;
  return true;
}

bool WavDecoder::HasUncompressedSamples() const {
  const uint16_t tag = source_.EffectiveTag();
  return tag == kWaveFormatPcm || tag == kWaveFormatIeeeFloat;
}

uint64_t WavDecoder::TotalSamples() const {
  // Uncompressed samples are counted exactly, whatever their width or header form; only
  // compressed data needs the "fact" count or the mean byte rate.
  const uint32_t frameBytes = source_.bitsPerSample * source_.channels / kBitsPerByte;
  if (HasUncompressedSamples() && frameBytes > 0) {
    return layout_.dataSize / frameBytes;
  }
  if (layout_.factSamples) {
    return *layout_.factSamples;
  }
  // Whole seconds times the rate, as the byte rate of a compressed stream is only a mean.
  return (layout_.dataSize / source_.avgBytesPerSec) * source_.samplesPerSec;
}

DecodeResult WavDecoder::DecodeStep(DecodeHost& host) {
  return IsPassThrough() ? DecodePassThrough(host) : DecodeConverted(host);
}

DecodeResult WavDecoder::DecodePassThrough(DecodeHost& host) {
  for (;;) {
    if (host.StopRequested()) {
      return DecodeResult::Stopped;
    }
    DecodeHost::Buffer& buffer = host.HeldBuffer();
    bool dataEnded = false;
    {
      ScopedLock guard(host.DecoderLock());
      if (host.TakePendingSeek()) {
        continue;
      }
      const auto wanted = static_cast<uint32_t>(
          std::min<uint64_t>(layout_.dataSize - dataPosition_, buffer.FreeBytes()));
      uint32_t got = 0;
      if (!reader_.Read(buffer.FreeSpace(), wanted, got)) {
        return DecodeResult::Failed;
      }
      if (got == 0) {
        return DecodeResult::Ended;  // the file is shorter than its data chunk said
      }
      host.ApplyPreamp(buffer.FreeSpace(), got);
      buffer.filled += got;
      dataPosition_ += got;
      dataEnded = dataPosition_ >= layout_.dataSize;
    }
    host.SubmitHeldBuffer();
    if (dataEnded) {
      return DecodeResult::Ended;
    }
  }
}

DecodeResult WavDecoder::DecodeConverted(DecodeHost& host) {
  for (;;) {
    if (host.HoldsBuffer()) {
      host.SubmitHeldBuffer();
    }
    if (host.StopRequested()) {
      return DecodeResult::Stopped;
    }
    DecodeHost::Buffer& buffer = host.HeldBuffer();
    bool dataEnded = false;
    {
      ScopedLock guard(host.DecoderLock());
      if (host.TakePendingSeek()) {
        continue;
      }
      const auto wanted = static_cast<uint32_t>(
          std::min<uint64_t>({conversion_->SourceSizeFor(buffer.FreeBytes()),
                              layout_.dataSize - dataPosition_, kStagingBytes}));
      uint32_t got = 0;
      if (wanted > 0) {
        if (!reader_.Read(staging_.data(), wanted, got)) {
          return DecodeResult::Failed;
        }
        if (got == 0) {
          return DecodeResult::Ended;
        }
        dataPosition_ += got;
      }
      uint32_t produced = 0;
      if (!conversion_->Convert(staging_.data(), got, buffer.FreeSpace(), buffer.FreeBytes(),
                                produced)) {
        return DecodeResult::Failed;
      }
      host.ApplyPreamp(buffer.FreeSpace(), produced);
      buffer.filled += produced;
      // Output still waiting inside the codec is taken out before the end, so the end of
      // the song is not cut.
      dataEnded = dataPosition_ >= layout_.dataSize && !conversion_->HasPendingOutput();
    }
    // The slot holding the last bytes is submitted by the engine's drain.
    if (dataEnded) {
      return DecodeResult::Ended;
    }
  }
}

std::optional<uint32_t> WavDecoder::Seek(int32_t ms) {
  // In double precision throughout: rate x ms overflows 32 bits after a minute and a half.
  const double exactFrame = static_cast<double>(source_.samplesPerSec) * ms * kSecondsPerMs;
  // A time before the start, or a frame count past 32 bits (an absurd rate), is in no data.
  if (!(exactFrame >= 0 && exactFrame <= static_cast<double>(kMaxFrame))) {
    return std::nullopt;
  }
  const auto frame = static_cast<uint32_t>(exactFrame);
  uint64_t offset = 0;
  if (IsPassThrough()) {
    offset = static_cast<uint64_t>(frame) * source_.channels * source_.bitsPerSample / kBitsPerByte;
  } else {
    offset =
        static_cast<uint64_t>(static_cast<double>(source_.avgBytesPerSec) * ms * kSecondsPerMs);
    offset -= offset % source_.blockAlign;
  }
  // A target the data does not reach (a "fact" count larger than the data) is refused.
  if (offset > layout_.dataSize ||
      reader_.Seek(static_cast<int64_t>(layout_.dataStart + offset), FileReader::FromBeginning) ==
          FileReader::kNoPosition) {
    return std::nullopt;
  }
  dataPosition_ = offset;
  return frame;
}

bool WavDecoder::Rewind() {
  return Seek(0).has_value();
}

void WavDecoder::ResetRunningState() {
  if (conversion_) {
    conversion_->Reset();
  }
}

void WavDecoder::Close() {
  layout_ = WavLayout{};
  output_ = PcmFormat{};
  conversion_.reset();
  staging_.clear();
  dataPosition_ = 0;
  reader_.Close();
}

}  // namespace qv
