#include "audio/Mp3Decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "audio/FileProbe.h"
#include "audio/FileReader.h"
#include "audio/MadDecoderState.h"
#include "platform/Lock.h"

namespace qv {
namespace {

// The ID3v2 header: "ID3", version (2), flags (1), synchsafe size (4).
constexpr int kId3HeaderBytes = 10;
constexpr int kId3FlagsOffset = 5;
constexpr int kId3SizeOffset = 6;
constexpr uint8_t kId3FooterFlag = 0x10;

// Zero bytes that let libmad decode the last frame of the data.
constexpr uint32_t kMadBufferGuardBytes = 8;

// Side information between the header and a "Xing" or "VBRI" tag in the first frame.
constexpr uint32_t kMpeg2StereoSideInfo = 17;
constexpr uint32_t kMpeg2MonoSideInfo = 9;
constexpr uint32_t kStereoSideInfo = 32;
constexpr uint32_t kMonoSideInfo = 17;
constexpr int32_t kMpeg2 = 2;

constexpr uint32_t kTagBytes = 4;
constexpr uint32_t kXingFlagsBytes = 4;
constexpr uint32_t kVbriFieldsBeforeCount = 10;

constexpr uint64_t kBitsPerByte = 8;
constexpr uint64_t kBitsPerKilobit = 1000;
constexpr uint64_t kKilobitRounding = 500;
constexpr double kSecondsPerMs = 0.001;

uint32_t SideInfoBytes(const Mp3FrameHeader& header) {
  const bool mono = header.channels == 1;
  if (header.mpegVersion == kMpeg2) {
    return mono ? kMpeg2MonoSideInfo : kMpeg2StereoSideInfo;
  }
  return mono ? kMonoSideInfo : kStereoSideInfo;
}

uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool HeadersAgree(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
  return a.mpegVersion == b.mpegVersion && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

template <typename T>
T ClampTo(uint64_t value) {
  return static_cast<T>(std::min<uint64_t>(value, std::numeric_limits<T>::max()));
}

// The input block of one decode step.
struct InputBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
};

InputBuffer AllocateInput() {
  for (const uint32_t size : {Mp3Decoder::kInputBytes, Mp3Decoder::kFallbackInputBytes}) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (bytes) {
      return InputBuffer{std::move(bytes), size};
    }
  }
  return InputBuffer{};
}

}  // namespace

Mp3Decoder::Mp3Decoder(FileReader& reader) : reader_(reader) {
  equalizer_.fill(kEqualizerNeutralLevel);
  equalizer_[kEqualizerEnabledIndex] = 0;
}

Mp3Decoder::~Mp3Decoder() {
  Close();
}

bool Mp3Decoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  Close();
  if (!IsMpegAudioFile(path) || !reader_.Open(path)) {
    return false;
  }
  if (!ReadStreamHeaders(totalSamples)) {
    Close();
    return false;
  }
  info = info_;
  return true;
}

bool Mp3Decoder::ReadStreamHeaders(uint32_t& totalSamples) {
  Mp3FrameHeader first;
  if (!FindFirstFrame(first)) {
    return false;
  }
  info_ = StreamInfo{first.mpegVersion, first.layer,      first.channels,       first.sampleRate,
                     first.bitrateKbps, first.frameBytes, first.samplesPerFrame};
  std::optional<uint32_t> count;
  if (!ReadFrameCount(firstFrameOffset_ + kMp3HeaderBytes + SideInfoBytes(first), count)) {
    return false;
  }
  totalSamples = count ? DurationFromFrameCount(*count) : DurationFromFileSize();
  audioStart_ = std::min(LeadingTagBytes(), firstFrameOffset_);
  return SeekToAudioStart();
}

// The bytes of an ID3v2 tag at the start of the file (header, body and footer), 0 without one.
uint64_t Mp3Decoder::LeadingTagBytes() {
  uint8_t header[kId3HeaderBytes];
  if (!ReadExactAt(0, header, kId3HeaderBytes) || std::memcmp(header, "ID3", 3) != 0) {
    return 0;
  }
  uint32_t size = 0;
  for (int i = kId3SizeOffset; i < kId3HeaderBytes; ++i) {
    size = (size << 7) | (header[i] & 0x7F);
  }
  const bool footer = (header[kId3FlagsOffset] & kId3FooterFlag) != 0;
  return kId3HeaderBytes + static_cast<uint64_t>(size) + (footer ? kId3HeaderBytes : 0);
}

// Playback starts behind a leading ID3v2 tag rather than at byte 0: the decode loop takes any
// plausible header, and a pattern inside the tag would otherwise be decoded and spoil the
// first real frames.
bool Mp3Decoder::SeekToAudioStart() {
  return reader_.Seek(static_cast<int64_t>(audioStart_), FileReader::FromBeginning) == audioStart_;
}

bool Mp3Decoder::ReadExactAt(uint64_t offset, uint8_t* bytes, uint32_t count) {
  uint32_t got = 0;
  return reader_.Seek(static_cast<int64_t>(offset), FileReader::FromBeginning) == offset &&
         reader_.Read(bytes, count, got) && got == count;
}

// The first frame is one whose header is followed, one frame length later, by a header of
// the same version, layer and rate; a lone pattern inside a tag or junk is passed over.
bool Mp3Decoder::FindFirstFrame(Mp3FrameHeader& first) {
  if (reader_.Seek(0, FileReader::FromBeginning) != 0) {
    return false;
  }
  for (;;) {
    const uint64_t offset = FindFrameStart(reader_, std::nullopt);
    if (offset == FileReader::kNoPosition) {
      return false;
    }
    // The search left the reader at the candidate.
    uint8_t bytes[kMp3HeaderBytes];
    uint32_t got = 0;
    if (!reader_.Read(bytes, kMp3HeaderBytes, got) || got != kMp3HeaderBytes) {
      return false;
    }
    if (const auto candidate = ParseFrameHeader(bytes)) {
      if (!ReadExactAt(offset + static_cast<uint64_t>(candidate->frameBytes), bytes,
                       kMp3HeaderBytes)) {
        return false;
      }
      const auto next = ParseFrameHeader(bytes);
      if (next && HeadersAgree(*candidate, *next)) {
        first = *candidate;
        firstFrameOffset_ = offset;
        return true;
      }
    }
    if (reader_.Seek(static_cast<int64_t>(offset + 1), FileReader::FromBeginning) != offset + 1) {
      return false;
    }
  }
}

// A "Xing" or "VBRI" tag in the first frame gives the number of frames. A count of 0 says
// nothing about the duration, so such a tag is ignored and the file size decides.
bool Mp3Decoder::ReadFrameCount(uint64_t offset, std::optional<uint32_t>& count) {
  uint8_t tag[kTagBytes];
  if (!ReadExactAt(offset, tag, kTagBytes)) {
    return false;
  }
  uint64_t countOffset = offset + kTagBytes;
  if (std::memcmp(tag, "Xing", kTagBytes) == 0) {
    countOffset += kXingFlagsBytes;
  } else if (std::memcmp(tag, "VBRI", kTagBytes) == 0) {
    countOffset += kVbriFieldsBeforeCount;
  } else {
    count.reset();
    return true;
  }
  uint8_t bytes[kTagBytes];
  if (!ReadExactAt(countOffset, bytes, kTagBytes)) {
    return false;
  }
  const uint32_t frames = ReadBe32(bytes);
  count = frames == 0 ? std::nullopt : std::optional<uint32_t>(frames);
  return true;
}

// A frame count that lies can promise more sample frames than 32 bits hold, or more frames
// than the file has bytes: the duration is then limited and the mean frame kept at a byte or
// more, so seeking stays within the file's arithmetic. A stream shorter than one second has
// no whole second to divide by and keeps the first header's bitrate.
uint32_t Mp3Decoder::DurationFromFrameCount(uint32_t count) {
  const uint64_t fileSize = reader_.Size();
  const uint64_t samples = static_cast<uint64_t>(count) * info_.samplesPerFrame;
  info_.frameBytes = std::max<int32_t>(ClampTo<int32_t>(fileSize / count), 1);
  const uint64_t wholeSeconds = samples / static_cast<uint64_t>(info_.sampleRate);
  if (wholeSeconds > 0) {
    info_.bitrateKbps = ClampTo<int32_t>(
        (fileSize * kBitsPerByte / wholeSeconds + kKilobitRounding) / kBitsPerKilobit);
  }
  return ClampTo<uint32_t>(samples);
}

uint32_t Mp3Decoder::DurationFromFileSize() const {
  const uint64_t frames = reader_.Size() / static_cast<uint64_t>(info_.frameBytes);
  return ClampTo<uint32_t>(frames * static_cast<uint64_t>(info_.samplesPerFrame));
}

DecodeResult Mp3Decoder::DecodeStep(DecodeHost& host) {
  InputBuffer input = AllocateInput();
  if (!input.bytes) {
    return DecodeResult::Failed;
  }
  if (host.StopRequested()) {
    return DecodeResult::Stopped;
  }
  if (!HasDecoderState()) {
    RecreateState();  // a step outside a run (tools, tests) brings its own state
  }
  uint32_t fill = 0;
  bool guardAdded = false;
  for (;;) {
    bool inputEnded = false;
    {
      ScopedLock guard(host.DecoderLock());
      // Taking the seek recreates the decoder state; the input read so far belongs to the
      // old position.
      if (host.TakePendingSeek()) {
        fill = 0;
        guardAdded = false;
        continue;
      }
      uint32_t got = 0;
      if (!reader_.Read(input.bytes.get() + fill, input.size - fill, got) &&
          reader_.LastError() != 0) {
        return DecodeResult::Failed;
      }
      // Nothing read is the end of the data; it is also how a full buffer that holds no whole
      // frame ends the step instead of spinning.
      inputEnded = got == 0;
      fill += got;
    }
    if (inputEnded) {
      // libmad decodes a frame only once it sees bytes behind it, so the last frame of a file
      // without a trailing tag would be lost: give it zero bytes to look at, once.
      if (guardAdded || fill == 0 || input.size - fill < kMadBufferGuardBytes) {
        return DecodeResult::Ended;
      }
      std::memset(input.bytes.get() + fill, 0, kMadBufferGuardBytes);
      fill += kMadBufferGuardBytes;
      guardAdded = true;
    }
    const FrameLoopOutcome outcome = DecodeFrames(host, input.bytes.get(), fill);
    if (outcome.failed) {
      return DecodeResult::Failed;
    }
    std::memmove(input.bytes.get(), input.bytes.get() + outcome.consumed, fill - outcome.consumed);
    fill -= outcome.consumed;
    if (host.StopRequested()) {
      return DecodeResult::Stopped;
    }
  }
}

bool Mp3Decoder::MatchesStream(const uint8_t* bytes) const {
  const auto header = ParseFrameHeader(bytes);
  return header && header->mpegVersion == info_.mpegVersion && header->layer == info_.layer &&
         header->sampleRate == info_.sampleRate;
}

// Moves consumed onto the next frame start: kept where a header plausibly begins, otherwise
// advanced to a full header of this stream. False when too few bytes remain to tell.
bool Mp3Decoder::FindNextFrame(const uint8_t* input, uint32_t length, uint32_t& consumed) const {
  if (length - consumed < kMp3HeaderBytes) {
    return false;
  }
  if (IsPlausibleHeaderStart(input + consumed)) {
    return true;
  }
  do {
    ++consumed;
  } while (length - consumed >= kMp3HeaderBytes && !MatchesStream(input + consumed));
  return length - consumed >= kMp3HeaderBytes;
}

// Decodes the frames in input[0, length) straight into output slots. Reports the bytes it is
// done with (the rest is kept for the next read), or a failure when even an empty slot cannot
// take one sample frame.
Mp3Decoder::FrameLoopOutcome Mp3Decoder::DecodeFrames(DecodeHost& host, const uint8_t* input,
                                                      uint32_t length) {
  FrameLoopOutcome outcome;
  uint32_t& consumed = outcome.consumed;
  bool outputPending = false;
  while (!host.StopRequested()) {
    // Samples left waiting mean the slot has no room for another sample frame: it is full,
    // even when a few bytes of it stay unused.
    if (host.HoldsBuffer() && (outputPending || host.HeldBuffer().FreeBytes() == 0)) {
      host.SubmitHeldBuffer();
    }
    if (!host.HoldsBuffer()) {
      host.HeldBuffer();  // may wait for a free slot
      if (host.SeekPending() || host.StopRequested()) {
        break;
      }
    }
    if (!outputPending && !FindNextFrame(input, length, consumed)) {
      break;
    }
    DecodeHost::Buffer& buffer = host.HeldBuffer();
    const bool emptySlot = buffer.filled == 0;
    uint32_t used = 0;
    uint32_t produced = 0;
    const MadResult result = state_->Decode(input + consumed, outputPending ? 0 : length - consumed,
                                            buffer.FreeSpace(), buffer.FreeBytes(), used, produced);
    buffer.filled += produced;
    switch (result) {
      case MadResult::FrameDone:
      case MadResult::OutputFull:
        consumed += used;
        outputPending = result == MadResult::OutputFull;
        if (outputPending && emptySlot && produced == 0) {
          outcome.failed = true;  // no slot will ever take these samples
          return outcome;
        }
        break;
      case MadResult::Recoverable:
        ++consumed;
        break;
      case MadResult::Unrecoverable:
        RecreateState();
        ++consumed;
        break;
      case MadResult::NeedInput:
        return outcome;
    }
  }
  return outcome;
}

std::optional<uint32_t> Mp3Decoder::Seek(int32_t ms) {
  if (info_.samplesPerFrame <= 0 || info_.frameBytes <= 0) {
    return std::nullopt;  // nothing open
  }
  const double exact = static_cast<double>(info_.sampleRate) * std::max(ms, 0) * kSecondsPerMs;
  const auto target = static_cast<uint32_t>(
      std::min(exact, static_cast<double>(std::numeric_limits<uint32_t>::max())));
  const uint64_t frameIndex = target / static_cast<uint32_t>(info_.samplesPerFrame);
  // Frames are counted from behind a leading tag, so the tag is not taken for audio.
  const uint64_t offset = audioStart_ + frameIndex * static_cast<uint64_t>(info_.frameBytes);
  if (reader_.Seek(static_cast<int64_t>(offset), FileReader::FromBeginning) ==
      FileReader::kNoPosition) {
    return std::nullopt;
  }
  if (FindFrameStart(reader_, Mp3StreamKind{info_.mpegVersion, info_.layer}) ==
      FileReader::kNoPosition) {
    // No frame behind the target: the reader is left at the computed offset.
    reader_.Seek(static_cast<int64_t>(offset), FileReader::FromBeginning);
    return std::nullopt;
  }
  // The position reported is the one asked for, not that of the frame found.
  return target;
}

bool Mp3Decoder::Rewind() {
  // Back to the start without a seek: the next run starts with a fresh decoder state anyway.
  SeekToAudioStart();
  return false;
}

void Mp3Decoder::ResetRunningState() {
  RecreateState();
}

void Mp3Decoder::BeginRun(const EqualizerSettings& equalizer) {
  {
    std::lock_guard<std::mutex> guard(stateMutex_);
    equalizer_ = equalizer;
  }
  RecreateState();
}

void Mp3Decoder::EndRun() {
  DestroyState();
}

void Mp3Decoder::OnEqualizerChanged(const EqualizerSettings& equalizer) {
  std::lock_guard<std::mutex> guard(stateMutex_);
  equalizer_ = equalizer;
  if (state_) {
    state_->SetEqualizer(equalizer_);
  }
}

void Mp3Decoder::RecreateState() {
  auto fresh = std::make_unique<MadDecoderState>();
  std::lock_guard<std::mutex> guard(stateMutex_);
  fresh->SetEqualizer(equalizer_);
  state_ = std::move(fresh);
}

void Mp3Decoder::DestroyState() {
  std::lock_guard<std::mutex> guard(stateMutex_);
  state_.reset();
}

bool Mp3Decoder::HasDecoderState() const {
  std::lock_guard<std::mutex> guard(stateMutex_);
  return state_ != nullptr;
}

std::optional<std::array<int32_t, kSubbandCount>> Mp3Decoder::SubbandGains() const {
  std::lock_guard<std::mutex> guard(stateMutex_);
  if (!state_) {
    return std::nullopt;
  }
  std::array<int32_t, kSubbandCount> gains{};
  for (int subband = 0; subband < kSubbandCount; ++subband) {
    gains[subband] = state_->SubbandGain(subband);
  }
  return gains;
}

void Mp3Decoder::Close() {
  DestroyState();
  info_ = StreamInfo{};
  firstFrameOffset_ = 0;
  audioStart_ = 0;
  reader_.Close();
}

}  // namespace qv
