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
  for (auto& song : songs_) {
    song = std::make_unique<Song>();
    CreateDecoders(*song);
  }
  audible_ = songs_[0].get();
  decoding_ = songs_[0].get();
}

PlayerEngine::PlayerEngine(std::unique_ptr<AudioDevice> device, std::u16string_view pluginFolder)
    : output_(std::move(device)) {
  plugins_.Load(pluginFolder);
  for (auto& song : songs_) {
    song = std::make_unique<Song>();
    CreateDecoders(*song);
  }
  audible_ = songs_[0].get();
  decoding_ = songs_[0].get();
}

// The engine's output options start as OutputOptions' own defaults, the ring's default length
// among them.
static_assert(OutputOptions{}.prebufferMs == WaveOutput::kDefaultRingMs);

void PlayerEngine::CreateDecoders(Song& song) {
  // The order in which a file is offered to the decoders: the plug-ins first, the built-in
  // formats last. The file's name plays no part in the choice.
  song.decoders.push_back(std::make_unique<PluginDecoder>(plugins_));
  song.decoders.push_back(std::make_unique<Mp3Decoder>(song.reader));
  song.decoders.push_back(std::make_unique<OggDecoder>(song.reader));
  song.decoders.push_back(std::make_unique<WavDecoder>(song.reader));
}

PlayerEngine::Song& PlayerEngine::SpareSong() {
  return audible_.load() == songs_[0].get() ? *songs_[1] : *songs_[0];
}

PlayerEngine::~PlayerEngine() {
  Close();
  output_.CloseDevice();
}

bool PlayerEngine::Open(const std::u16string& path) {
  ScopedLock control(controlLock_);
  Close();
  Song& song = *audible_.load();
  if (!OpenSong(song, path)) {
    return false;
  }
  SetStream(song.info, song.totalSamples);
  decoderType_ = song.active->Type();
  return true;
}

// The first decoder that accepts the file serves it.
bool PlayerEngine::OpenSong(Song& song, const std::u16string& path) {
  for (const auto& decoder : song.decoders) {
    StreamInfo info;
    uint32_t total = 0;
    if (!decoder->Open(path, info, total)) {
      continue;
    }
    if (info.sampleRate <= 0 || info.channels <= 0) {
      decoder->Close();  // nothing could be timed or played
      continue;
    }
    song.info = info;
    song.totalSamples = total;
    song.active = decoder.get();
    {
      std::lock_guard<std::mutex> guard(replayGainMutex_);
      song.path = path;
    }
    UpdateReplayGain(song);
    return true;
  }
  return false;
}

void PlayerEngine::CloseSong(Song& song) {
  if (song.active != nullptr) {
    song.active->Close();
  }
  song.active = nullptr;
  song.info = StreamInfo{};
  song.totalSamples = 0;
  {
    std::lock_guard<std::mutex> guard(replayGainMutex_);
    song.path.clear();
    song.replayGainTags.reset();
  }
  song.replayGainFactor = 1.0;
}

void PlayerEngine::Close() {
  ScopedLock control(controlLock_);
  Stop();
  CloseSong(*audible_.load());
  SetStream(StreamInfo{}, 0);
  decoderType_ = DecoderType::None;
  SetNextSong(u"");
}

void PlayerEngine::SetNextSong(const std::u16string& path) {
  std::lock_guard<std::mutex> guard(nextSongMutex_);
  nextSong_ = path;
  ++nextSongSerial_;
}

// A next song taken and then dropped follows again at the new end of the song, unless the
// caller has set another (or none) since it was taken.
void PlayerEngine::GiveBackNextSong(const std::u16string& path) {
  std::lock_guard<std::mutex> guard(nextSongMutex_);
  if (nextSongSerial_ == takenNextSerial_) {
    nextSong_ = path;
  }
}

std::u16string PlayerEngine::GetOpenPath() const {
  std::lock_guard<std::mutex> guard(replayGainMutex_);
  return audible_.load()->path;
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
  deviceOrigin_ = 0;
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
  const auto reached = audible_.load()->active->Seek(ms);
  if (!reached) {
    return false;
  }
  if (seamPending_) {
    // The next song's first samples are decoded already; they are dropped, and the heard
    // song plays on from the target (the next song is opened again at its end).
    seamPending_ = false;
    returnToHeard_ = true;
  }
  AnnounceReposition(*reached);
  submittedSamples_ = 0;
  decodeThread_.SetPriority(ThreadPriority::BelowNormal);
  return true;
}

void PlayerEngine::AnnounceReposition(uint32_t frame) {
  seekBaseSamples_ = frame;
  deviceOrigin_ = 0;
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
    frames += static_cast<double>(PlayedFrames());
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
  for (const auto& song : songs_) {
    for (const auto& decoder : song->decoders) {
      decoder->OnEqualizerChanged(settings);
    }
  }
  equalizerEnabled_ = settings[kEqualizerEnabledIndex] != 0;
  preampGain_ = PreampGainForLevel(settings[kEqualizerPreampIndex]);
  pcmEqualizerChanged_ = true;
}

void PlayerEngine::SetReplayGain(const ReplayGainSettings& settings) {
  {
    std::lock_guard<std::mutex> guard(replayGainMutex_);
    replayGain_ = settings;
    replayGain_.preampDb =
        std::clamp(settings.preampDb, kReplayGainMinPreampDb, kReplayGainMaxPreampDb);
  }
  for (auto& song : songs_) {
    UpdateReplayGain(*song);
  }
}

ReplayGainSettings PlayerEngine::GetReplayGain() const {
  std::lock_guard<std::mutex> guard(replayGainMutex_);
  return replayGain_;
}

// A song's tags are read the first time ReplayGain is on for it; the factor takes effect
// from the next buffer submitted.
void PlayerEngine::UpdateReplayGain(Song& song) {
  std::lock_guard<std::mutex> guard(replayGainMutex_);
  if (replayGain_.mode == ReplayGainMode::Off || song.path.empty()) {
    song.replayGainFactor = 1.0;
    return;
  }
  if (!song.replayGainTags) {
    song.replayGainTags = ReadReplayGainTags(song.path);
  }
  song.replayGainFactor = ReplayGainFactor(*song.replayGainTags, replayGain_);
}

void PlayerEngine::GetEqualizer(EqualizerSettings& settings) const {
  std::lock_guard<std::mutex> guard(equalizerMutex_);
  settings = equalizer_;
}

std::vector<std::string> PlayerEngine::GetOutputDevices() {
  return output_.OutputNames();
}

bool PlayerEngine::SetOutputDevice(const std::string& name) {
  ScopedLock control(controlLock_);
  if (state_ != PlayerState::Stopped || runActive_) {
    return false;
  }
  output_.ChooseOutput(name);
  return true;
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
  return decoding_->active != nullptr ? decoding_->active->OutputBitsPerSample() : 0;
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
    if (returnToHeard_) {
      ReturnToHeardSong();
    }
    DecodeResult result = decoding_->active->DecodeStep(*this);
    if (outputLost_) {
      result = DecodeResult::Failed;
    } else if (returnToHeard_ && !stopRequested_) {
      continue;  // the step left the next song for a seek in the heard one
    }
    switch (result) {
      case DecodeResult::Ended:
        if (StartNextSong()) {
          continue;  // the next song is decoded on into the same output
        }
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
  const PcmFormat next = decoding_->active->NextFormat();
  if (next.channels == 0 || next.sampleRate == 0) {
    return false;
  }
  {
    ScopedLock decoder(decoderLock_);
    const double oldRate = streamInfo_.sampleRate;
    const double positionSeconds =
        (static_cast<double>(seekBaseSamples_) + static_cast<double>(PlayedFrames())) / oldRate;
    const double lengthSeconds = totalSamples_ / oldRate;
    output_.CloseDevice();
    StreamInfo info = streamInfo_;
    info.channels = next.channels;
    info.sampleRate = static_cast<int32_t>(next.sampleRate);
    SetStream(info, ClampToFrames(lengthSeconds * next.sampleRate));
    seekBaseSamples_ = ClampToFrames(positionSeconds * next.sampleRate);
    deviceOrigin_ = 0;
    submittedSamples_ = 0;
  }
  if (!OpenOutput()) {
    return false;
  }
  decoding_->active->AcceptFormat();
  return true;
}

// At the end of the song's data: the next song, when one is set, opens in the spare decoders
// and, in the same output format, is decoded on into the buffer being filled, so its first
// sample follows the last one of this song. True when decoding goes on (with the next song,
// or with this one after a seek that came meanwhile).
bool PlayerEngine::StartNextSong() {
  if (seamPending_ || stopRequested_) {
    return false;  // one seam at a time: this song's end is heard before the next opens
  }
  std::u16string path;
  {
    std::lock_guard<std::mutex> guard(nextSongMutex_);
    path.swap(nextSong_);
    takenNextSerial_ = nextSongSerial_;
  }
  if (path.empty() || !decoding_->active->LeavesOtherFilesAlone()) {
    return false;
  }
  Song& next = SpareSong();
  if (!OpenSong(next, path)) {
    return false;  // the caller hears of the end and deals with the song itself
  }
  if (!SameOutputFormat(next)) {
    CloseSong(next);
    return false;  // the output drains and reopens for it, as between any two runs
  }
  const auto frameBytes = static_cast<uint32_t>(OutputBits() / kBitsPerByte * next.info.channels);
  if (heldSlot_ != nullptr) {
    // The next song starts on a whole frame (a data chunk cut inside one leaves a part), in a
    // buffer with room for it.
    heldBuffer_.filled -= heldBuffer_.filled % frameBytes;
    if (heldBuffer_.FreeBytes() < frameBytes) {
      SubmitHeldBuffer();
    }
  }
  ScopedLock decoder(decoderLock_);
  if (seekPending_ || stopRequested_) {
    // This song goes on from a seek (or stops): the next one waits for its end again.
    CloseSong(next);
    GiveBackNextSong(path);
    return true;
  }
  EqualizerSettings equalizer;
  GetEqualizer(equalizer);
  next.active->BeginRun(equalizer);
  next.reader.SetAccessPattern(FileReader::AccessPattern::Sequential);
  const uint32_t held = heldSlot_ != nullptr ? heldBuffer_.filled : 0;
  seamFrame_ = output_.FramesWritten() + held / frameBytes;
  heldLeadBytes_ = held;
  heldLeadFactor_ = decoding_->replayGainFactor;
  decoding_ = &next;
  seamPending_ = true;
  return true;
}

bool PlayerEngine::SameOutputFormat(const Song& song) const {
  const StreamInfo heard = GetStreamInfo();
  return song.info.channels == heard.channels && song.info.sampleRate == heard.sampleRate &&
         song.active->OutputBitsPerSample() == OutputBits();
}

// Once the device has played up to the seam, the next song is the open one: its length,
// format and tags are what the control operations see, its position counts from the seam,
// the song before is closed, and WM_PLAYER_NEXT tells the user interface. Without waitForLock
// a busy control lock puts this off to the next call.
void PlayerEngine::CrossSeamIfHeard(bool waitForLock) {
  if (!seamPending_ || output_.PlayPosition() < seamFrame_) {
    return;
  }
  if (waitForLock ? !EnterControlLockUnlessStopped() : !controlLock_.TryEnter()) {
    return;
  }
  ScopedLock control(controlLock_, std::adopt_lock);
  ScopedLock decoder(decoderLock_);
  if (!seamPending_) {
    return;  // a seek in the heard song came first
  }
  Song& heard = *audible_.load();
  Song& next = *decoding_;
  {
    std::lock_guard<std::mutex> guard(streamMutex_);
    streamInfo_ = next.info;
    totalSamples_ = next.totalSamples;
    seekBaseSamples_ = 0;
    deviceOrigin_ = seamFrame_.load();
  }
  decoderType_ = next.active->Type();
  audible_ = &next;
  seamPending_ = false;
  heard.active->EndRun();
  CloseSong(heard);
  PostMessage(WM_PLAYER_NEXT, 0, 0);
}

// A seek in the heard song came while the next one was decoded: the next song is closed and
// the heard one's decoder takes the pending seek at its first turn.
void PlayerEngine::ReturnToHeardSong() {
  ScopedLock decoder(decoderLock_);
  Song* heard = audible_.load();
  if (decoding_ != heard) {
    decoding_->active->EndRun();
    std::u16string dropped;
    {
      std::lock_guard<std::mutex> guard(replayGainMutex_);
      dropped = decoding_->path;
    }
    CloseSong(*decoding_);
    decoding_ = heard;
    GiveBackNextSong(dropped);
  }
  // The buffer holds the next song's first samples: it is never queued.
  DropHeldBuffer();
  returnToHeard_ = false;
}

// Frames the device has played of the open song since its position was last set.
uint64_t PlayerEngine::PlayedFrames() {
  const uint64_t played = output_.PlayPosition();
  const uint64_t origin = deviceOrigin_;
  if (played < origin) {
    return 0;
  }
  if (seamPending_ && played >= seamFrame_) {
    return seamFrame_ - origin;  // the next song is heard already; this one is at its end
  }
  return played - origin;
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
  decoding_->active->BeginRun(equalizer);
  pcmEqualizer_.Reset();
  // Playback reads the file front to back: the system may read ahead.
  decoding_->reader.SetAccessPattern(FileReader::AccessPattern::Sequential);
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
    // The output stays open, paused and empty, for the next run: a song of the same format
    // then plays on the same stream, which the sound server's mixer keeps showing. A run that
    // failed closes it, so the next one starts on a fresh device.
    if (failure || outputLost_) {
      output_.CloseDevice();
    } else {
      output_.Reset();
    }
    Song& heard = *audible_.load();
    if (decoding_ != &heard) {
      // A next song decoded and never heard (the run stopped or failed before its seam).
      decoding_->active->EndRun();
      CloseSong(*decoding_);
      decoding_ = &heard;
      seamPending_ = false;
    }
    returnToHeard_ = false;
    heard.active->EndRun();
    heard.reader.SetAccessPattern(FileReader::AccessPattern::Random);
    DropHeldBuffer();
    seekBaseSamples_ = 0;
    deviceOrigin_ = 0;
    prebuffering_ = false;
    seekPending_ = false;
    // The next run starts at the beginning, in the format the stream starts with.
    SetStream(heard.info, heard.totalSamples);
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
    CrossSeamIfHeard(false);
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
  if (!stopRequested_) {
    CrossSeamIfHeard(true);  // the next song's last samples have played too
  }
  return false;
}

void PlayerEngine::RewindAfterRun() {
  if (audible_.load()->active->Rewind()) {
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
  return stopRequested_ || outputLost_ || returnToHeard_;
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
    // A slot is taken once the device has played one: the time to see whether a seam
    // decoded earlier is heard now.
    CrossSeamIfHeard(false);
  }
  return heldBuffer_;
}

void PlayerEngine::DropHeldBuffer() {
  heldSlot_ = nullptr;
  heldBuffer_ = Buffer{};
  heldLeadBytes_ = 0;
}

bool PlayerEngine::TakePendingSeek() {
  if (!seekPending_) {
    return false;
  }
  if (returnToHeard_) {
    return true;  // left for the heard song's decoder, which the step gives way to
  }
  {
    ScopedLock runState(runStateLock_);
    if (state_ == PlayerState::Playing) {
      prebuffering_ = true;
    }
  }
  decoding_->active->ResetRunningState();
  pcmEqualizer_.Reset();
  output_.Reset();
  seekPending_ = false;
  DropHeldBuffer();
  return true;
}

// The ten bands, then the preamp, while the equalizer is enabled.
void PlayerEngine::ApplyPreamp(uint8_t* bytes, uint32_t count) {
  if (!equalizerEnabled_) {
    return;
  }
  ApplyPcmEqualizer(bytes, count);
  const int32_t gain = preampGain_;
  if (gain != kUnityPreampGain) {
    ApplyPreampGain(bytes, count, OutputBits(), gain);
  }
}

void PlayerEngine::ApplyPcmEqualizer(uint8_t* bytes, uint32_t count) {
  if (pcmEqualizerChanged_.exchange(false) ||
      pcmEqualizer_.SampleRate() != streamInfo_.sampleRate ||
      pcmEqualizer_.Channels() != streamInfo_.channels) {
    EqualizerSettings settings;
    GetEqualizer(settings);
    pcmEqualizer_.Configure(settings, streamInfo_.sampleRate, streamInfo_.channels);
  }
  pcmEqualizer_.Process(bytes, count, OutputBits());
}

void PlayerEngine::SubmitHeldBuffer() {
  if (heldSlot_ == nullptr) {
    return;
  }
  const uint32_t bytes = heldBuffer_.filled;
  ApplyReplayGain(heldBuffer_.data, bytes);
  heldSlot_->bytesRecorded = bytes;
  output_.QueueSlot(heldSlot_);
  DropHeldBuffer();
  const uint32_t frameBytes =
      static_cast<uint32_t>(OutputBits() / kBitsPerByte * streamInfo_.channels);
  submittedSamples_ += bytes / frameBytes;
  EndPrebufferingIfDue();
}

// Each song's samples get that song's factor, also in a buffer that holds a seam.
void PlayerEngine::ApplyReplayGain(uint8_t* bytes, uint32_t count) {
  const uint32_t lead = std::min(heldLeadBytes_, count);
  if (lead > 0 && heldLeadFactor_ != 1.0) {
    ApplyReplayGainFactor(bytes, lead, OutputBits(), heldLeadFactor_);
  }
  const double factor = decoding_->replayGainFactor;
  if (factor != 1.0) {
    ApplyReplayGainFactor(bytes + lead, count - lead, OutputBits(), factor);
  }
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
