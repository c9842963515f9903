#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Decoder.h"
#include "audio/EngineTypes.h"
#include "audio/FileReader.h"
#include "audio/PluginHost.h"
#include "audio/WaveOutput.h"
#include "platform/Lock.h"
#include "platform/Notifier.h"
#include "platform/Thread.h"

namespace qv {

class AudioDevice;

// The one object through which the program plays audio. Control operations run on the
// caller's thread; decoding runs on a decode thread of the engine's own, which posts
// WM_PLAYER_STATE for every state change and WM_PLAYER_END at the end of a song.
class PlayerEngine : private DecodeHost {
 public:
  // An engine on the device that QUORVANE_AUDIO selects.
  PlayerEngine();
  // An engine on the given device (tests, tools), with the plug-ins next to the program.
  explicit PlayerEngine(std::unique_ptr<AudioDevice> device);
  // An engine on the given device with the plug-ins of pluginFolder (ending with '/').
  PlayerEngine(std::unique_ptr<AudioDevice> device, std::u16string_view pluginFolder);
  ~PlayerEngine() override;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  bool Open(const std::u16string& path);
  void Close();
  bool Play();
  void Stop();
  void Pause();
  bool SeekTo(int32_t ms);
  bool SeekForward(int32_t ms);
  bool SeekBackward(int32_t ms);
  int32_t GetDuration() const;
  int32_t GetPosition();
  PlayerState GetState() const { return state_.load(); }
  void SetNotifyWindow(Notifier* notifier);

  // Takes the settings with every level limited to 0..63 (ClampEqualizer).
  void SetEqualizer(const EqualizerSettings& settings);
  void GetEqualizer(EqualizerSettings& settings) const;
  bool SetOutputOptions(const OutputOptions& options);
  void GetOutputOptions(OutputOptions& options) const;

  // Reads the tags of path without touching the open file or playback: the plug-ins that
  // read tags, then Vorbis comments, then ID3v2, APEv2 and ID3v1 for MPEG audio, then the
  // tags of a WAV file. False when none of them succeeds.
  bool ReadTrackInfo(const std::u16string& path, TrackInfo& info) const;

  int GetPluginCount() const { return plugins_.Count(); }
  // The table of plug-in index, or null outside 0 to count - 1.
  const DecoderPluginTable* GetPluginTable(int index) const { return plugins_.Table(index); }

  uint32_t GetVolume(bool system) const;
  void SetVolume(uint32_t volume, bool system);

  // Read-only views for the tools and the user interface.
  DecoderType GetDecoderType() const { return decoderType_; }
  StreamInfo GetStreamInfo() const;
  uint32_t GetTotalSamples() const;
  // The PCM preamp gain in 1/256 units (256 is unity).
  int32_t GetPreampGain() const { return preampGain_.load(); }
  // The file reader the built-in decoders read the open file through.
  FileReader& Reader() { return reader_; }

 private:
  enum class FinishOutcome { Finished, SeekArrived };

  void CreateDecoders();
  bool IsOpen() const { return active_ != nullptr; }
  int OutputBits() const;

  // The decode thread and its parts.
  void DecodeThreadMain();
  bool StartOutput();
  bool OpenOutput();
  bool ChangeOutputFormat();
  bool EnterControlLockUnlessStopped();
  FinishOutcome Finish(bool drain, bool failure);
  bool DrainOutput();
  void RewindAfterRun();
  void SetState(PlayerState state, bool failure);
  void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  bool PrebufferThresholdReached();
  void EndPrebufferingIfDue();
  void EndPrebuffering();
  void AnnounceReposition(uint32_t frame);

  // DecodeHost
  bool StopRequested() const override;
  Buffer& HeldBuffer() override;
  bool HoldsBuffer() const override { return heldSlot_ != nullptr; }
  Lock& DecoderLock() override { return decoderLock_; }
  bool SeekPending() const override { return seekPending_.load(); }
  bool TakePendingSeek() override;
  void ApplyPreamp(uint8_t* bytes, uint32_t count) override;
  void SubmitHeldBuffer() override;
  void DropHeldBuffer();

  Lock controlLock_;
  Lock decoderLock_;
  // Serialises the play state, the prebuffering flag and pausing or restarting the device
  // between the user-interface thread (Pause) and the decode thread (end of prebuffering),
  // so a restart can never follow a pause that has already been posted.
  Lock runStateLock_;
  std::atomic<Notifier*> notifier_{nullptr};

  DecoderType decoderType_ = DecoderType::None;
  // The stream's format and length, written by the decode thread when the format changes and
  // read by callers of any thread: guarded by streamMutex_ wherever another thread may look.
  void SetStream(const StreamInfo& info, uint32_t totalSamples);
  mutable std::mutex streamMutex_;
  StreamInfo streamInfo_;
  uint32_t totalSamples_ = 0;
  // What the decoder reported at open: a run that changed the format starts over from here.
  StreamInfo openedInfo_;
  uint32_t openedTotalSamples_ = 0;
  std::atomic<uint32_t> seekBaseSamples_{0};
  std::atomic<uint64_t> submittedSamples_{0};
  std::atomic<PlayerState> state_{PlayerState::Stopped};

  mutable std::mutex equalizerMutex_;
  EqualizerSettings equalizer_ = kEqualizerOff;
  std::atomic<bool> equalizerEnabled_{false};
  std::atomic<int32_t> preampGain_{256};
  OutputOptions options_;  // {2, the ring's default 1000 ms, 50} until the settings say otherwise

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> seekPending_{false};
  std::atomic<bool> prebuffering_{false};
  // A run is under way: from Play until its Finish is done.
  std::atomic<bool> runActive_{false};
  // The output ring went away under a run; the run ends with the failure flag.
  std::atomic<bool> outputLost_{false};

  WaveHeader* heldSlot_ = nullptr;
  Buffer heldBuffer_;
  uint32_t ringBufferBytes_ = 0;

  Thread decodeThread_;

  FileReader reader_;
  PluginHost plugins_;                              // outlives the decoders, which call into it
  std::vector<std::unique_ptr<Decoder>> decoders_;  // in the order a file is offered
  Decoder* active_ = nullptr;

  WaveOutput output_;
};

}  // namespace qv
