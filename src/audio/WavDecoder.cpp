#include "audio/WavDecoder.h"

#include <algorithm>

#include "audio/ByteOrder.h"
#include "audio/FileReader.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr uint32_t FourCc(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

constexpr uint32_t kRiff = FourCc("RIFF");
constexpr uint32_t kWave = FourCc("WAVE");
constexpr uint32_t kFmt = FourCc("fmt ");
constexpr uint32_t kFact = FourCc("fact");
constexpr uint32_t kData = FourCc("data");
constexpr uint32_t kFactBodyBytes = 4;
constexpr int kBitsPerByte = 8;
constexpr double kSecondsPerMs = 0.001;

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

bool WavDecoder::ReadExact(void* destination, uint32_t count) {
  uint32_t got = 0;
  return reader_.Read(destination, count, got) && got == count;
}

bool WavDecoder::ReadU32(uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadExact(bytes, sizeof bytes)) {
    return false;
  }
  value = ReadLe32(bytes);
  return true;
}

bool WavDecoder::Parse(uint32_t& totalSamples) {
  uint32_t id = 0;
  if (reader_.Seek(0, FileReader::FromBeginning) == FileReader::kNoPosition || !ReadU32(id) ||
      id != kRiff || reader_.Seek(4, FileReader::FromCurrent) == FileReader::kNoPosition ||
      !ReadU32(id) || id != kWave) {
    return false;
  }
  // Walk the chunks up to "fmt ", skipping each by its size (no pad byte after odd sizes).
  if (!ReadU32(id)) {
    return false;
  }
  while (id != kFmt) {
    uint32_t size = 0;
    if (!ReadU32(size) || reader_.Seek(size, FileReader::FromCurrent) == FileReader::kNoPosition ||
        !ReadU32(id)) {
      return false;
    }
  }
  if (!ReadFormatChunk() || !ChooseOutputFormat() || !ReadU32(id)) {
    return false;
  }
  if (id == kFact) {
    uint32_t size = 0;
    uint32_t samples = 0;
    if (!ReadU32(size) || size != kFactBodyBytes || !ReadU32(samples) || !ReadU32(id)) {
      return false;
    }
    factSamples_ = samples;
  }
  if (!FindDataChunk(id)) {
    return false;
  }
  const uint64_t fileSize = reader_.Size();
  if (dataStart_ + dataSize_ > fileSize) {
    dataSize_ = static_cast<uint32_t>(fileSize - dataStart_);
  }
  totalSamples = TotalSamples();
  if (!IsPassThrough()) {
    conversion_ = OpenConversionStream(source_, output_);
    if (!conversion_) {
      return false;
    }
    staging_.assign(kStagingBytes, 0);
  }
  return true;
}

bool WavDecoder::ReadFormatChunk() {
  uint32_t size = 0;
  if (!ReadU32(size)) {
    return false;
  }
  // A body larger than what is left of the file cannot be read; refuse it before
  // allocating anything for it.
  const uint64_t here = reader_.Seek(0, FileReader::FromCurrent);
  if (here == FileReader::kNoPosition || size > reader_.Size() - std::min(here, reader_.Size())) {
    return false;
  }
  std::vector<uint8_t> body(size);
  if (!ReadExact(body.data(), size)) {
    return false;
  }
  auto format = ParseWaveFormat(body);
  // A body too short for its fixed fields, or fields that would divide by zero later, is
  // refused like any other broken header.
  if (!format || format->blockAlign == 0 || format->blockAlign > kMaxBlockAlign ||
      format->channels == 0 || format->samplesPerSec == 0) {
    return false;
  }
  source_ = std::move(*format);
  return true;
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

bool WavDecoder::FindDataChunk(uint32_t& id) {
  for (;;) {
    // Shift one byte at a time into the last four read, so "data" is found at any offset.
    while (id != kData) {
      uint8_t byte = 0;
      if (!ReadExact(&byte, 1)) {
        return false;
      }
      id = (id >> 8) | (static_cast<uint32_t>(byte) << 24);
    }
    if (!ReadU32(dataSize_)) {
      return false;
    }
    if (dataSize_ != 0) {
      break;
    }
    id = 0;  // the size bytes were zeros: search on behind them
  }
  const uint64_t start = reader_.Seek(0, FileReader::FromCurrent);
  if (start == FileReader::kNoPosition) {
    return false;
  }
  dataStart_ = start;
  return true;
}

bool WavDecoder::HasUncompressedSamples() const {
  const uint16_t tag = source_.EffectiveTag();
  return tag == kWaveFormatPcm || tag == kWaveFormatIeeeFloat;
}

uint32_t WavDecoder::TotalSamples() const {
  // Uncompressed samples are counted exactly, whatever their width or header form; only
  // compressed data needs the "fact" count or the mean byte rate.
  const uint32_t frameBytes = source_.bitsPerSample * source_.channels / kBitsPerByte;
  if (HasUncompressedSamples() && frameBytes > 0) {
    return dataSize_ / frameBytes;
  }
  if (factSamples_) {
    return *factSamples_;
  }
  // Whole seconds times the rate, as the byte rate of a compressed stream is only a mean.
  return (dataSize_ / source_.avgBytesPerSec) * source_.samplesPerSec;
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
      const uint32_t wanted = std::min(dataSize_ - dataPosition_, buffer.FreeBytes());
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
      dataEnded = dataPosition_ >= dataSize_;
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
      const uint32_t wanted = std::min({conversion_->SourceSizeFor(buffer.FreeBytes()),
                                        dataSize_ - dataPosition_, kStagingBytes});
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
      dataEnded = dataPosition_ >= dataSize_ && !conversion_->HasPendingOutput();
    }
    // The slot holding the last bytes is submitted by the engine's drain.
    if (dataEnded) {
      return DecodeResult::Ended;
    }
  }
}

std::optional<uint32_t> WavDecoder::Seek(int32_t ms) {
  // In double precision throughout: rate x ms overflows 32 bits after a minute and a half.
  const auto frame =
      static_cast<uint32_t>(static_cast<double>(source_.samplesPerSec) * ms * kSecondsPerMs);
  uint64_t offset = 0;
  if (IsPassThrough()) {
    offset = static_cast<uint64_t>(frame) * source_.channels * source_.bitsPerSample / kBitsPerByte;
  } else {
    offset =
        static_cast<uint64_t>(static_cast<double>(source_.avgBytesPerSec) * ms * kSecondsPerMs);
    offset -= offset % source_.blockAlign;
  }
  // A target the data does not reach (a "fact" count larger than the data) is refused.
  if (offset > dataSize_ || reader_.Seek(static_cast<int64_t>(dataStart_ + offset),
                                         FileReader::FromBeginning) == FileReader::kNoPosition) {
    return std::nullopt;
  }
  dataPosition_ = static_cast<uint32_t>(offset);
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
  source_ = WaveFormat{};
  output_ = PcmFormat{};
  conversion_.reset();
  factSamples_.reset();
  staging_.clear();
  dataStart_ = 0;
  dataSize_ = 0;
  dataPosition_ = 0;
  reader_.Close();
}

}  // namespace qv
