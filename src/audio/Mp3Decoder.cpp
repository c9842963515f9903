#include "audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/FileProbe.h"
#include "audio/FileReader.h"
#include "platform/Lock.h"

namespace qv {
namespace {

constexpr uint64_t kBitsPerByte = 8;
constexpr uint64_t kBitsPerKilobit = 1000;
constexpr uint64_t kKilobitRounding = 500;
constexpr double kSecondsPerMs = 0.001;
constexpr double kQ28One = 268435456.0;

template <typename T>
T ClampTo(uint64_t value) {
  return static_cast<T>(std::min<uint64_t>(value, std::numeric_limits<T>::max()));
}

}  // namespace

// What libmpg123 reads: the audio between the tags of the open file, as a file of its own,
// and behind a lone frame a silent one (libmpg123 decodes a frame only once it has seen the
// header behind it).
struct Mp3Decoder::Window {
  FileReader* reader = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t position = 0;  // relative to start
  std::vector<uint8_t> silentFrame;

  uint64_t Size() const { return end - start + silentFrame.size(); }

  static mpg123_ssize_t Read(void* handle, void* destination, size_t count) {
    auto& window = *static_cast<Window*>(handle);
    const uint64_t left = window.end - std::min(window.end, window.start + window.position);
    const auto wanted = static_cast<uint32_t>(
        std::min<uint64_t>({count, left, std::numeric_limits<uint32_t>::max()}));
    if (wanted == 0) {
      return window.ReadSilentFrame(destination, count);
    }
    uint32_t got = 0;
    const uint64_t at = window.start + window.position;
    if (window.reader->Seek(static_cast<int64_t>(at), FileReader::FromBeginning) != at ||
        !window.reader->Read(destination, wanted, got)) {
      errno = EIO;
      return -1;
    }
    window.position += got;
    return got;
  }

  mpg123_ssize_t ReadSilentFrame(void* destination, size_t count) {
    const uint64_t into = position - std::min(position, end - start);
    if (into >= silentFrame.size()) {
      return 0;
    }
    const size_t taken = std::min<size_t>(count, silentFrame.size() - into);
    std::memcpy(destination, silentFrame.data() + into, taken);
    position += taken;
    return static_cast<mpg123_ssize_t>(taken);
  }

  static off_t Seek(void* handle, off_t offset, int whence) {
    auto& window = *static_cast<Window*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<int64_t>(window.position);
    } else if (whence == SEEK_END) {
      base = static_cast<int64_t>(window.Size());
    } else if (whence != SEEK_SET) {
      errno = EINVAL;
      return -1;
    }
    const int64_t target = base + offset;
    if (target < 0) {
      errno = EINVAL;
      return -1;
    }
    window.position = static_cast<uint64_t>(target);
    return static_cast<off_t>(target);
  }
};

void Mp3Decoder::HandleDeleter::operator()(mpg123_handle_struct* handle) const {
  mpg123_delete(handle);
}

Mp3Decoder::Mp3Decoder(FileReader& reader) : reader_(reader) {
  equalizer_ = kEqualizerOff;
}

Mp3Decoder::~Mp3Decoder() {
  Close();
}

bool Mp3Decoder::Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) {
  Close();
  if (!IsMpegAudioFile(path) || !reader_.Open(path)) {
    return false;
  }
  auto layout = ReadMp3Layout(reader_);
  if (layout) {
    layout_ = *layout;
  }
  if (!layout || !OpenDecoder()) {
    Close();
    return false;
  }
  // The stream starts in the first frame's format; libmpg123 reports any other as it decodes.
  openFormat_ = PcmFormat{static_cast<uint16_t>(layout_.first.channels),
                          static_cast<uint32_t>(layout_.first.sampleRate),
                          static_cast<uint16_t>(kOutputBits)};
  outputFormat_ = openFormat_;
  totalSamples = StreamLength();
  DescribeStream(info, totalSamples);
  return true;
}

bool Mp3Decoder::OpenDecoder() {
  // Needed by libraries before 1.27, harmless after.
  static const int initialised = mpg123_init();
  if (initialised != MPG123_OK) {
    return false;
  }
  int error = MPG123_OK;
  handle_.reset(mpg123_new(nullptr, &error));
  if (!handle_) {
    return false;
  }
  mpg123_handle* mh = handle_.get();
  // Gapless; no resampling (a change of rate reaches the engine instead); junk of any length
  // is skipped. A frame count that cannot be true is not used for the length either. (The
  // window holds no tags; the look at its end stays, as free format needs the stream seekable
  // that way.)
  long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2;
  if (!layout_.frameCount) {
    flags |= MPG123_IGNORE_STREAMLENGTH;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, flags, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
  mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0);
  // 16-bit output at the stream's own rate, mono or stereo as the frames are.
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  mpg123_format_none(mh);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  window_ = std::make_unique<Window>(
      Window{&reader_, layout_.FirstAudioFrame(), layout_.audioEnd, 0, SilentFrame()});
  if (mpg123_replace_reader_handle(mh, Window::Read, Window::Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, window_.get()) != MPG123_OK) {
    return false;
  }
  equalizerChanged_ = true;
  return true;
}

// A frame of the stream's kind holding silence, to follow a lone frame; none otherwise.
std::vector<uint8_t> Mp3Decoder::SilentFrame() {
  constexpr uint8_t kPaddingBit = 0x02;
  constexpr size_t kPaddingByte = 2;
  std::vector<uint8_t> frame;
  if (!layout_.singleFrame || layout_.first.frameBytes < static_cast<int32_t>(kMp3HeaderBytes)) {
    return frame;
  }
  frame.assign(static_cast<size_t>(layout_.first.frameBytes - layout_.first.padding), 0);
  if (!reader_.ReadAt(layout_.audioStart, frame.data(), kMp3HeaderBytes)) {
    return {};
  }
  frame[kPaddingByte] &= static_cast<uint8_t>(~kPaddingBit);
  return frame;
}

// Exact where the stream says it: libmpg123's count from a "Xing" or "Info" header (without
// the encoder's delay and padding), or the "VBRI" count. Otherwise estimated from the audio
// bytes and the mean frame length.
uint32_t Mp3Decoder::StreamLength() {
  const auto samplesPerFrame = static_cast<uint64_t>(layout_.first.samplesPerFrame);
  if (layout_.frameCount && !layout_.vbri) {
    const off_t length = mpg123_length(handle_.get());
    if (length > 0) {
      return ClampTo<uint32_t>(static_cast<uint64_t>(length));
    }
  }
  if (layout_.frameCount) {
    return ClampTo<uint32_t>(*layout_.frameCount * samplesPerFrame);
  }
  // The nearest whole number of frames: the mean is measured, so the quotient of a constant
  // bitrate may fall a hair either side of the true count.
  const auto frames = static_cast<uint64_t>(
      std::llround(static_cast<double>(layout_.AudioBytes()) / MeanFrameBytes(reader_, layout_)));
  return ClampTo<uint32_t>(frames * samplesPerFrame);
}

// The first frame's description; with a frame count, the mean frame length and bitrate of the
// audio bytes (a stream shorter than one second keeps the first frame's bitrate).
void Mp3Decoder::DescribeStream(StreamInfo& info, uint32_t totalSamples) const {
  const Mp3FrameHeader& first = layout_.first;
  info = StreamInfo{first.mpegVersion,    first.layer,
                    openFormat_.channels, static_cast<int32_t>(openFormat_.sampleRate),
                    first.bitrateKbps,    first.frameBytes,
                    first.samplesPerFrame};
  if (!layout_.frameCount) {
    return;
  }
  const uint64_t bytes = layout_.AudioBytes();
  info.frameBytes = std::max<int32_t>(ClampTo<int32_t>(bytes / *layout_.frameCount), 1);
  const uint64_t wholeSeconds = totalSamples / openFormat_.sampleRate;
  if (wholeSeconds > 0) {
    info.bitrateKbps = ClampTo<int32_t>((bytes * kBitsPerByte / wholeSeconds + kKilobitRounding) /
                                        kBitsPerKilobit);
  }
}

DecodeResult Mp3Decoder::DecodeStep(DecodeHost& host) {
  for (;;) {
    if (host.StopRequested()) {
      return DecodeResult::Stopped;
    }
    if (host.HoldsBuffer() && host.HeldBuffer().FreeBytes() < outputFormat_.BlockAlign()) {
      host.SubmitHeldBuffer();
    }
    if (!host.HoldsBuffer()) {
      host.HeldBuffer();  // waits for a free slot, during which a seek may have come
      if (host.SeekPending()) {
        continue;
      }
    }
    if (host.HeldBuffer().capacity < outputFormat_.BlockAlign()) {
      if (host.HeldBuffer().capacity == 0) {
        continue;  // the output went away; the stop check ends the step
      }
      return DecodeResult::Failed;  // no slot will ever take one sample frame
    }
    if (const auto finished = DecodeIntoSlot(host)) {
      return *finished;
    }
  }
}

// One frame decoded (unless samples of the last one are still waiting), and as much of it as
// fits copied into the slot, under the decoder lock. The step's result when it is over.
std::optional<DecodeResult> Mp3Decoder::DecodeIntoSlot(DecodeHost& host) {
  ScopedLock guard(host.DecoderLock());
  if (host.TakePendingSeek()) {
    return std::nullopt;
  }
  if (!handle_) {
    return DecodeResult::Failed;  // nothing open, or a reopen at the start failed
  }
  if (pendingBytes_ == 0) {
    ApplyPendingEqualizer();
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(handle_.get(), &frame, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT) {
      formatUncertain_ = true;
      return std::nullopt;  // the frame itself comes with the next call
    }
    if (result == MPG123_DONE) {
      return DecodeResult::Ended;  // the partly filled slot is submitted by the drain
    }
    if (result != MPG123_OK) {
      return DecodeResult::Failed;
    }
    pending_ = audio;
    pendingBytes_ = bytes;
    if (formatUncertain_ && bytes > 0) {
      formatUncertain_ = false;
      if (FormatDiffers()) {
        return DecodeResult::FormatChanged;  // the frame waits for the reopened output
      }
    }
  }
  DecodeHost::Buffer& buffer = host.HeldBuffer();
  const uint32_t room = buffer.FreeBytes() - buffer.FreeBytes() % outputFormat_.BlockAlign();
  const auto count = static_cast<uint32_t>(std::min<size_t>(pendingBytes_, room));
  std::memcpy(buffer.FreeSpace(), pending_, count);
  buffer.filled += count;
  pending_ += count;
  pendingBytes_ -= count;
  return std::nullopt;
}

bool Mp3Decoder::FormatDiffers() {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle_.get(), &rate, &channels, &encoding) != MPG123_OK) {
    return false;
  }
  nextFormat_ = PcmFormat{static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                          static_cast<uint16_t>(kOutputBits)};
  return !(nextFormat_ == outputFormat_);
}

void Mp3Decoder::AcceptFormat() {
  outputFormat_ = nextFormat_;
}

void Mp3Decoder::ResetRunningState() {
  // The samples waiting belong to the old position; what comes next may be in another format
  // than the output was left in.
  pending_ = nullptr;
  pendingBytes_ = 0;
  formatUncertain_ = true;
}

std::optional<uint32_t> Mp3Decoder::Seek(int32_t ms) {
  if (!handle_) {
    return std::nullopt;
  }
  if (ms <= 0) {
    // libmpg123's synthesis keeps rounding state across a seek; a fresh decoder makes a song
    // played again from its start sound bit for bit as the first time.
    handle_.reset();
    if (!OpenDecoder()) {
      return std::nullopt;
    }
    ResetRunningState();
    return 0;
  }
  mpg123_handle* mh = handle_.get();
  const double exact = static_cast<double>(outputFormat_.sampleRate) * ms * kSecondsPerMs;
  const auto target = static_cast<off_t>(
      std::min(exact, static_cast<double>(std::numeric_limits<uint32_t>::max())));
  const off_t before = mpg123_tell(mh);
  const off_t reached = mpg123_seek(mh, target, SEEK_SET);
  if (reached < 0) {
    // Playback goes on where it was.
    if (before >= 0) {
      mpg123_seek(mh, before, SEEK_SET);
    }
    return std::nullopt;
  }
  ResetRunningState();
  return ClampTo<uint32_t>(static_cast<uint64_t>(reached));
}

bool Mp3Decoder::Rewind() {
  // Back to the first frame, in the format the stream starts with.
  outputFormat_ = openFormat_;
  return Seek(0).has_value();
}

void Mp3Decoder::BeginRun(const EqualizerSettings& equalizer) {
  outputFormat_ = openFormat_;
  OnEqualizerChanged(equalizer);
}

void Mp3Decoder::OnEqualizerChanged(const EqualizerSettings& equalizer) {
  std::lock_guard<std::mutex> guard(equalizerMutex_);
  equalizer_ = equalizer;
  equalizerChanged_ = true;
}

// The subband gains of the settings as libmpg123's factors. Switched off, or with every gain
// exactly 1.0, the equalizer is reset, so the synthesis runs without it and the output is the
// decoder's own bit for bit.
void Mp3Decoder::ApplyPendingEqualizer() {
  if (!equalizerChanged_.exchange(false)) {
    return;
  }
  std::unique_lock<std::mutex> guard(equalizerMutex_);
  const EqualizerSettings settings = equalizer_;
  guard.unlock();
  std::optional<std::array<double, kSubbandCount>> factors;
  if (settings[kEqualizerEnabledIndex] != 0) {
    const auto gains = ComputeSubbandGains(settings);
    if (std::any_of(gains.begin(), gains.end(),
                    [](int32_t gain) { return gain != kUnitySubbandGain; })) {
      factors.emplace();
      for (int subband = 0; subband < kSubbandCount; ++subband) {
        (*factors)[subband] = gains[subband] / kQ28One;
      }
    }
  }
  mpg123_handle* mh = handle_.get();
  if (factors) {
    for (int subband = 0; subband < kSubbandCount; ++subband) {
      mpg123_eq(mh, MPG123_LR, subband, (*factors)[subband]);
    }
  } else {
    mpg123_reset_eq(mh);
  }
  guard.lock();
  appliedFactors_ = factors;
}

std::optional<std::array<double, kSubbandCount>> Mp3Decoder::EqualizerFactors() const {
  std::lock_guard<std::mutex> guard(equalizerMutex_);
  return appliedFactors_;
}

void Mp3Decoder::Close() {
  handle_.reset();
  window_.reset();
  reader_.Close();
  layout_ = Mp3Layout{};
  openFormat_ = PcmFormat{};
  outputFormat_ = PcmFormat{};
  nextFormat_ = PcmFormat{};
  pending_ = nullptr;
  pendingBytes_ = 0;
  formatUncertain_ = false;
  std::lock_guard<std::mutex> guard(equalizerMutex_);
  appliedFactors_.reset();
}

}  // namespace qv
