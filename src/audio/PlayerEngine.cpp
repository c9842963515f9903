#include "audio/PlayerEngine.h"

#include <algorithm>
#include <limits>

#include "audio/AudioDevice.h"
#include "audio/Equalizer.h"
#include "audio/FileProbe.h"
#include "audio/Mp3Decoder.h"
#include "audio/OggDecoder.h"
#include "audio/PluginDecoder.h"
#include "audio/Preamp.h"
#include "audio/SystemVolume.h"
#include "audio/TagReaders.h"
#include "audio/WavDecoder.h"
#include "platform/Tick.h"

namespace qv {
namespace {

constexpr int32_t kMaxPercent = 100;
constexpr double kMsPerSecond = 1000.0;
constexpr uint32_t kDrainPollMs = 1;
constexpr uint32_t kLockPollMs = 1;
constexpr int kBitsPerByte = 8;

uint32_t ClampToFrames(double frames) {
  return static_cast<uint32_t>(
      std::clamp(frames, 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max())));
}

ThreadPriority PriorityFromLevel(int32_t level) {
  return static_cast<ThreadPriority>(std::clamp(level,
                                                static_cast<int32_t>(ThreadPriority::Highest),
                                                static_cast<int32_t>(ThreadPriority::Lowest)));
}

}  // namespace

PlayerEngine::PlayerEngine() : PlayerEngine(CreateAudioDeviceFromEnvironment()) {}

PlayerEngine::PlayerEngine(std::unique_ptr<AudioDevice> device) : output_(std::move(device)) {
  plugins_.LoadProgramPlugins();
  CreateDecoders();
}

PlayerEngine::PlayerEngine(std::unique_ptr<AudioDevice> device, std::u16string_view pluginFolder)
    : output_(std::move(device)) {
  plugins_.Load(pluginFolder);
  CreateDecoders();
}

// The engine's output options start as OutputOptions' own defaults, the ring's default length
// among them.
static_assert(OutputOptions{}.prebufferMs == WaveOutput::kDefaultRingMs);

void PlayerEngine::CreateDecoders() {
  // The order in which a file is offered to the decoders: the plug-ins first, the built-in
  // formats last. The file's name plays no part in the choice.
  decoders_.push_back(std::make_unique<PluginDecoder>(plugins_));
  decoders_.push_back(std::make_unique<Mp3Decoder>(reader_));
  decoders_.push_back(std::make_unique<OggDecoder>(reader_));
  decoders_.push_back(std::make_unique<WavDecoder>(reader_));
}

PlayerEngine::~PlayerEngine() {
  Close();
  output_.CloseDevice();
}

bool PlayerEngine::Open(const std::u16string& path) {
  ScopedLock control(controlLock_);
  Close();
  for (const auto& decoder : decoders_) {
    StreamInfo info;
    uint32_t total = 0;
    if (!decoder->Open(path, info, total)) {
      continue;
    }
    if (info.sampleRate <= 0 || info.channels <= 0) {
      decoder->Close();  // nothing could be timed or played
      continue;
    }
    SetStream(info, total);
    openedInfo_ = info;
    openedTotalSamples_ = total;
    decoderType_ = decoder->Type();
    active_ = decoder.get();
    return true;
  }
  return false;
}

void PlayerEngine::Close() {
  ScopedLock control(controlLock_);
  Stop();
  if (active_ != nullptr) {
    active_->Close();
  }
  active_ = nullptr;
  SetStream(StreamInfo{}, 0);
  openedInfo_ = StreamInfo{};
  openedTotalSamples_ = 0;
  decoderType_ = DecoderType::None;
}

bool PlayerEngine::Play() {
  ScopedLock control(controlLock_);
  if (!IsOpen()) {
    return false;
  }
  switch (state_.load()) {
    case PlayerState::Paused:
      Pause();
      return true;
    case PlayerState::Playing:
    case PlayerState::Starting:
      return false;
    case PlayerState::Stopped:
      break;
  }
  if (runActive_) {
    return false;  // the thread of this run has not reached its Starting state yet
  }
  // A run that ended by itself is released here if no Stop came in between.
  decodeThread_.Join();
  runActive_ = true;
  outputLost_ = false;
  if (!decodeThread_.Start([this] { DecodeThreadMain(); })) {
    runActive_ = false;
    return false;
  }
  return true;
}

void PlayerEngine::Stop() {
  ScopedLock control(controlLock_);
  if (decodeThread_.IsStarted()) {
    stopRequested_ = true;
    // Frees every slot, so a decode thread waiting for one wakes up and sees the stop.
    output_.Reset();
    decodeThread_.Join();
  }
  seekBaseSamples_ = 0;
  submittedSamples_ = 0;
  stopRequested_ = false;
  seekPending_ = false;
  prebuffering_ = false;
  SeekTo(0);
}

void PlayerEngine::Pause() {
  ScopedLock control(controlLock_);
  if (!IsOpen()) {
    return;
  }
  ScopedLock runState(runStateLock_);
  if (state_ == PlayerState::Playing) {
    SetState(PlayerState::Paused, false);
    output_.SetPaused(true);
    prebuffering_ = false;
  } else if (state_ == PlayerState::Paused) {
    if (output_.AllQueued()) {
      output_.SetPaused(false);
    } else {
      prebuffering_ = true;  // the device restarts once enough is queued again
    }
    SetState(PlayerState::Playing, false);
  }
}

bool PlayerEngine::SeekTo(int32_t ms) {
  ScopedLock control(controlLock_);
  ScopedLock decoder(decoderLock_);
  if (!IsOpen()) {
    return false;
  }
  ms = std::max(ms, 0);
  if (ms >= GetDuration()) {
    return false;
  }
  const auto reached = active_->Seek(ms);
  if (!reached) {
    return false;
  }
  AnnounceReposition(*reached);
  submittedSamples_ = 0;
  decodeThread_.SetPriority(ThreadPriority::BelowNormal);
  return true;
}

void PlayerEngine::AnnounceReposition(uint32_t frame) {
  seekBaseSamples_ = frame;
  seekPending_ = true;
  output_.Reset();
}

bool PlayerEngine::SeekForward(int32_t ms) {
  ScopedLock control(controlLock_);
  return IsOpen() && SeekTo(GetPosition() + ms);
}

bool PlayerEngine::SeekBackward(int32_t ms) {
  ScopedLock control(controlLock_);
  return IsOpen() && SeekTo(GetPosition() - ms);
}

int32_t PlayerEngine::GetDuration() const {
  if (!IsOpen()) {
    return 0;
  }
  std::lock_guard<std::mutex> guard(streamMutex_);
  return static_cast<int32_t>(static_cast<double>(totalSamples_) / streamInfo_.sampleRate *
                              kMsPerSecond);
}

int32_t PlayerEngine::GetPosition() {
  ScopedLock control(controlLock_);
  if (!IsOpen()) {
    return 0;
  }
  double frames = seekBaseSamples_;
  if (state_ != PlayerState::Stopped) {
    frames += static_cast<double>(output_.PlayPosition());
  }
  std::lock_guard<std::mutex> guard(streamMutex_);
  return static_cast<int32_t>(frames * kMsPerSecond / streamInfo_.sampleRate);
}

StreamInfo PlayerEngine::GetStreamInfo() const {
  std::lock_guard<std::mutex> guard(streamMutex_);
  return streamInfo_;
}

uint32_t PlayerEngine::GetTotalSamples() const {
  std::lock_guard<std::mutex> guard(streamMutex_);
  return totalSamples_;
}

void PlayerEngine::SetStream(const StreamInfo& info, uint32_t totalSamples) {
  std::lock_guard<std::mutex> guard(streamMutex_);
  streamInfo_ = info;
  totalSamples_ = totalSamples;
}

void PlayerEngine::SetNotifyWindow(Notifier* notifier) {
  notifier_ = notifier;
}

void PlayerEngine::SetEqualizer(const EqualizerSettings& given) {
  const EqualizerSettings settings = ClampEqualizer(given);
  {
    std::lock_guard<std::mutex> guard(equalizerMutex_);
    equalizer_ = settings;
  }
  for (const auto& decoder : decoders_) {
    decoder->OnEqualizerChanged(settings);
  }
  equalizerEnabled_ = settings[kEqualizerEnabledIndex] != 0;
  preampGain_ = PreampGainForLevel(settings[kEqualizerPreampIndex]);
}

void PlayerEngine::GetEqualizer(EqualizerSettings& settings) const {
  std::lock_guard<std::mutex> guard(equalizerMutex_);
  settings = equalizer_;
}

bool PlayerEngine::SetOutputOptions(const OutputOptions& options) {
  if (state_ != PlayerState::Stopped || runActive_) {
    return false;
  }
  if (options.outputPrebufferPercent < 0 || options.outputPrebufferPercent > kMaxPercent) {
    return false;
  }
  if (options.prebufferMs != options_.prebufferMs) {
    output_.CloseDevice();
    if (!output_.Configure(options.prebufferMs)) {
      return false;
    }
  }
  options_ = options;
  return true;
}

void PlayerEngine::GetOutputOptions(OutputOptions& options) const {
  options = options_;
}

uint32_t PlayerEngine::GetVolume(bool system) const {
  if (!system) {
    return output_.GetVolume();
  }
  uint32_t volume = 0;
  return GetSystemVolume(volume) ? volume : 0;
}

void PlayerEngine::SetVolume(uint32_t volume, bool system) {
  if (system) {
    SetSystemVolume(volume);
  } else {
    output_.SetVolume(volume);
  }
}

bool PlayerEngine::ReadTrackInfo(const std::u16string& path, TrackInfo& info) const {
  return plugins_.ReadTags(path, info) || ReadVorbisComments(path, info) ||
         (IsMpegAudioFile(path) && ReadId3(path, info)) || ReadWavTags(path, info);
}

int PlayerEngine::OutputBits() const {
  return active_ != nullptr ? active_->OutputBitsPerSample() : 0;
}

// ---------------------------------------------------------------------------------------
// The decode thread

void PlayerEngine::DecodeThreadMain() {
  SetState(PlayerState::Starting, false);
  if (!StartOutput()) {
    Finish(false, true);
    return;
  }
  SetState(PlayerState::Playing, false);
  for (;;) {
    DecodeResult result = active_->DecodeStep(*this);
    if (outputLost_) {
      result = DecodeResult::Failed;
    }
    switch (result) {
      case DecodeResult::Ended:
        if (Finish(true, false) == FinishOutcome::SeekArrived) {
          continue;  // repositioned during the drain: decoding goes on from there
        }
        PostMessage(WM_PLAYER_END, 0, 0);
        return;
      case DecodeResult::Stopped:
        Finish(false, false);
        return;
      case DecodeResult::Failed:
        Finish(false, true);
        return;
      case DecodeResult::FormatChanged:
        if (!ChangeOutputFormat()) {
          Finish(false, !stopRequested_);
          return;
        }
        break;
    }
  }
}

// The stream goes on in other channels or at another rate: what is queued plays out in the
// old format, then the output opens in the new one. Time goes on where it was; positions and
// the length are counted in frames of the new rate from here on.
bool PlayerEngine::ChangeOutputFormat() {
  if (DrainOutput()) {
    return true;  // a seek came first; the decoder finds its format again from there
  }
  if (stopRequested_ || !EnterControlLockUnlessStopped()) {
    return false;
  }
  ScopedLock control(controlLock_, std::adopt_lock);
  const PcmFormat next = active_->NextFormat();
  if (next.channels == 0 || next.sampleRate == 0) {
    return false;
  }
  {
    ScopedLock decoder(decoderLock_);
    const double oldRate = streamInfo_.sampleRate;
    const double positionSeconds =
        (static_cast<double>(seekBaseSamples_) + static_cast<double>(output_.PlayPosition())) /
        oldRate;
    const double lengthSeconds = totalSamples_ / oldRate;
    output_.CloseDevice();
    StreamInfo info = streamInfo_;
    info.channels = next.channels;
    info.sampleRate = static_cast<int32_t>(next.sampleRate);
    SetStream(info, ClampToFrames(lengthSeconds * next.sampleRate));
    seekBaseSamples_ = ClampToFrames(positionSeconds * next.sampleRate);
    submittedSamples_ = 0;
  }
  if (!OpenOutput()) {
    return false;
  }
  active_->AcceptFormat();
  return true;
}

bool PlayerEngine::EnterControlLockUnlessStopped() {
  // Stop holds the control lock while it waits for this thread, so waiting for the lock
  // blindly could wait forever: poll it and give up once a stop is requested.
  while (!controlLock_.TryEnter()) {
    if (stopRequested_) {
      return false;
    }
    SleepMs(kLockPollMs);
  }
  return true;
}

bool PlayerEngine::StartOutput() {
  if (stopRequested_ || !EnterControlLockUnlessStopped()) {
    return false;
  }
  ScopedLock control(controlLock_, std::adopt_lock);
  if (!OpenOutput()) {
    return false;
  }
  EqualizerSettings equalizer;
  GetEqualizer(equalizer);
  active_->BeginRun(equalizer);
  // Playback reads the file front to back: the system may read ahead.
  reader_.SetAccessPattern(FileReader::AccessPattern::Sequential);
  stopRequested_ = false;
  return true;
}

// Opens the output paused, in the stream's format, for prebuffering at a lowered priority.
bool PlayerEngine::OpenOutput() {
  const auto bits = static_cast<uint16_t>(OutputBits());
  if (!output_.OpenDevice(static_cast<uint16_t>(streamInfo_.channels),
                          static_cast<uint32_t>(streamInfo_.sampleRate), bits)) {
    return false;
  }
  ringBufferBytes_ = output_.SlotSize();
  output_.SetPaused(true);
  prebuffering_ = true;
  Thread::SetCurrentPriority(ThreadPriority::BelowNormal);
  return true;
}

PlayerEngine::FinishOutcome PlayerEngine::Finish(bool drain, bool failure) {
  if (drain && DrainOutput()) {
    return FinishOutcome::SeekArrived;
  }
  {
    // Under the decoder lock a seek either came before (and goes on playing) or finds the
    // run finished and the file rewound.
    ScopedLock decoder(decoderLock_);
    if (drain && seekPending_) {
      return FinishOutcome::SeekArrived;
    }
    output_.CloseDevice();
    active_->EndRun();
    reader_.SetAccessPattern(FileReader::AccessPattern::Random);
    DropHeldBuffer();
    seekBaseSamples_ = 0;
    prebuffering_ = false;
    seekPending_ = false;
    // The next run starts at the beginning, in the format the stream starts with.
    SetStream(openedInfo_, openedTotalSamples_);
    RewindAfterRun();
  }
  // The state and the end of the run change together under the control lock, so that a
  // Play that sees Stopped may start the next run. A Stop waiting for this thread holds the
  // lock; it has requested the stop, and then the lock is not needed.
  const bool locked = EnterControlLockUnlessStopped();
  stopRequested_ = false;
  if (state_ != PlayerState::Stopped) {
    SetState(PlayerState::Stopped, failure);
  }
  runActive_ = false;
  if (locked) {
    controlLock_.Leave();
  }
  return FinishOutcome::Finished;
}

bool PlayerEngine::DrainOutput() {
  SubmitHeldBuffer();
  while (output_.PlayPosition() < output_.FramesWritten()) {
    {
      // A song shorter than the prebuffer still plays: start the paused device now.
      ScopedLock runState(runStateLock_);
      if (prebuffering_ && state_ == PlayerState::Playing) {
        output_.SetPaused(false);
        prebuffering_ = false;
      }
    }
    SleepMs(kDrainPollMs);
    if (seekPending_) {
      return true;
    }
    if (stopRequested_) {
      break;
    }
  }
  return false;
}

void PlayerEngine::RewindAfterRun() {
  if (active_->Rewind()) {
    // Announced like a seek to 0, handled by the first turn of the next run.
    AnnounceReposition(0);
  }
}

void PlayerEngine::SetState(PlayerState state, bool failure) {
  state_ = state;
  PostMessage(WM_PLAYER_STATE, static_cast<uint64_t>(state), failure ? 1 : 0);
}

void PlayerEngine::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (Notifier* notifier = notifier_.load()) {
    notifier->Post(PostedMessage{message, wParam, lParam});
  }
}

// ---------------------------------------------------------------------------------------
// What the decoders use while decoding

bool PlayerEngine::StopRequested() const {
  return stopRequested_ || outputLost_;
}

DecodeHost::Buffer& PlayerEngine::HeldBuffer() {
  if (heldSlot_ == nullptr) {
    heldSlot_ = output_.NextFreeSlot();
    if (heldSlot_ == nullptr) {
      // Only a closed ring has no slot; an empty buffer makes the decoder stop at its next
      // turn, and the run ends with the failure flag.
      outputLost_ = true;
      heldBuffer_ = Buffer{};
      return heldBuffer_;
    }
    heldBuffer_ = Buffer{heldSlot_->data, ringBufferBytes_, 0};
  }
  return heldBuffer_;
}

void PlayerEngine::DropHeldBuffer() {
  heldSlot_ = nullptr;
  heldBuffer_ = Buffer{};
}

bool PlayerEngine::TakePendingSeek() {
  if (!seekPending_) {
    return false;
  }
  {
    ScopedLock runState(runStateLock_);
    if (state_ == PlayerState::Playing) {
      prebuffering_ = true;
    }
  }
  active_->ResetRunningState();
  output_.Reset();
  seekPending_ = false;
  DropHeldBuffer();
  return true;
}

void PlayerEngine::ApplyPreamp(uint8_t* bytes, uint32_t count) {
  const int32_t gain = preampGain_;
  if (equalizerEnabled_ && gain != kUnityPreampGain) {
    ApplyPreampGain(bytes, count, OutputBits(), gain);
  }
}

void PlayerEngine::SubmitHeldBuffer() {
  if (heldSlot_ == nullptr) {
    return;
  }
  const uint32_t bytes = heldBuffer_.filled;
  heldSlot_->bytesRecorded = bytes;
  output_.QueueSlot(heldSlot_);
  DropHeldBuffer();
  const uint32_t frameBytes =
      static_cast<uint32_t>(OutputBits() / kBitsPerByte * streamInfo_.channels);
  submittedSamples_ += bytes / frameBytes;
  EndPrebufferingIfDue();
}

bool PlayerEngine::PrebufferThresholdReached() {
  const uint64_t written = output_.FramesWritten();
  const uint64_t played = output_.PlayPosition();
  const uint64_t queued = written > played ? written - played : 0;
  const uint64_t ringFrames = static_cast<uint64_t>(options_.prebufferMs) *
                              static_cast<uint64_t>(streamInfo_.sampleRate) / 1000;
  const uint64_t threshold =
      static_cast<uint64_t>(options_.outputPrebufferPercent) * ringFrames / 100;
  return queued >= threshold || output_.AllQueued();
}

void PlayerEngine::EndPrebufferingIfDue() {
  ScopedLock runState(runStateLock_);
  if (prebuffering_ && state_ == PlayerState::Playing && PrebufferThresholdReached()) {
    EndPrebuffering();
  }
}

void PlayerEngine::EndPrebuffering() {
  output_.SetPaused(false);
  prebuffering_ = false;
  Thread::SetCurrentPriority(PriorityFromLevel(options_.priorityLevel));
}

}  // namespace qv
