#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/Decoder.h"
#include "audio/EngineTypes.h"
#include "audio/FileReader.h"
#include "audio/PcmEqualizer.h"
#include "audio/PluginHost.h"
#include "audio/ReplayGain.h"
#include "audio/WaveOutput.h"
#include "platform/Lock.h"
#include "platform/Notifier.h"
#include "platform/Thread.h"

namespace qv {

class AudioDevice;

// The one object through which the program plays audio. Control operations run on the
// caller's thread; decoding runs on a decode thread of the engine's own, which posts
// WM_PLAYER_STATE for every state change and WM_PLAYER_END at the end of a song.
//
// Gapless playback: the song given to SetNextSong is opened when the open one's data ends and
// decoded straight after it into the same output, while the open song's last samples still
// play, as long as both have the same channels, rate and sample width. When its first sample
// is heard it becomes the open song (duration, position, seeking, tags) and WM_PLAYER_NEXT is
// posted; the state stays Playing. A next song in another format, or none, ends the run as
// before (WM_PLAYER_END), and the caller opens what comes next.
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
  // The song to play straight after the open one (see above); empty for none. Kept until it
  // is taken at the end of the open song's data, replaced by the next call, cleared by Close.
  void SetNextSong(const std::u16string& path);
  // The open song's path; empty when nothing is open.
  std::u16string GetOpenPath() const;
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
  // ReplayGain for this and every later song; off leaves the samples as they are.
  void SetReplayGain(const ReplayGainSettings& settings);
  ReplayGainSettings GetReplayGain() const;
  // The factor the open song's samples are scaled by (1 when ReplayGain does nothing).
  double GetReplayGainFactor() const { return audible_.load()->replayGainFactor.load(); }
  // The system's outputs by name (UTF-8), and the one to play on (empty: the default), taken
  // only while Stopped, like the output options. A chosen output that cannot be opened
  // gives way to the default.
  std::vector<std::string> GetOutputDevices();
  bool SetOutputDevice(const std::string& name);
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
  DecoderType GetDecoderType() const { return decoderType_.load(); }
  StreamInfo GetStreamInfo() const;
  uint32_t GetTotalSamples() const;
  // The PCM preamp gain in 1/256 units (256 is unity).
  int32_t GetPreampGain() const { return preampGain_.load(); }
  // The file reader the built-in decoders read the open file through.
  FileReader& Reader() { return audible_.load()->reader; }

 private:
  enum class FinishOutcome { Finished, SeekArrived };

  // A song the engine has open: the decoders offered it, reading through a file reader of
  // its own, the one serving it, what it reported at open and its ReplayGain.
  struct Song {
    FileReader reader;
    std::vector<std::unique_ptr<Decoder>> decoders;  // in the order a file is offered
    Decoder* active = nullptr;
    StreamInfo info;
    uint32_t totalSamples = 0;
    std::u16string path;  // guarded by replayGainMutex_
    std::optional<ReplayGainTags> replayGainTags;
    std::atomic<double> replayGainFactor{1.0};
  };

  void CreateDecoders(Song& song);
  bool OpenSong(Song& song, const std::u16string& path);
  void CloseSong(Song& song);
  bool IsOpen() const { return decoderType_.load() != DecoderType::None; }
  int OutputBits() const;
  Song& SpareSong();

  // The decode thread and its parts.
  void DecodeThreadMain();
  bool StartOutput();
  bool OpenOutput();
  bool ChangeOutputFormat();
  bool EnterControlLockUnlessStopped();
  bool StartNextSong();
  void GiveBackNextSong(const std::u16string& path);
  bool SameOutputFormat(const Song& song) const;
  void CrossSeamIfHeard(bool waitForLock);
  void ReturnToHeardSong();
  uint64_t PlayedFrames();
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
  void ApplyPcmEqualizer(uint8_t* bytes, uint32_t count);
  void UpdateReplayGain(Song& song);
  void SubmitHeldBuffer() override;
  void ApplyReplayGain(uint8_t* bytes, uint32_t count);
  void DropHeldBuffer();

  Lock controlLock_;
  Lock decoderLock_;
  // Serialises the play state, the prebuffering flag and pausing or restarting the device
  // between the user-interface thread (Pause) and the decode thread (end of prebuffering),
  // so a restart can never follow a pause that has already been posted.
  Lock runStateLock_;
  std::atomic<Notifier*> notifier_{nullptr};

  // The open song's decoder (None: nothing open), the control operations' view.
  std::atomic<DecoderType> decoderType_{DecoderType::None};
  // The stream's format and length, written by the decode thread when the format changes and
  // read by callers of any thread: guarded by streamMutex_ wherever another thread may look.
  void SetStream(const StreamInfo& info, uint32_t totalSamples);
  mutable std::mutex streamMutex_;
  StreamInfo streamInfo_;
  uint32_t totalSamples_ = 0;
  std::atomic<uint32_t> seekBaseSamples_{0};
  // The device frame at which the position counts from seekBaseSamples_: 0 after a reset of
  // the output, the seam's frame once a song that followed another without a gap is heard.
  std::atomic<uint64_t> deviceOrigin_{0};
  std::atomic<uint64_t> submittedSamples_{0};
  std::atomic<PlayerState> state_{PlayerState::Stopped};

  mutable std::mutex equalizerMutex_;
  EqualizerSettings equalizer_ = kEqualizerOff;
  std::atomic<bool> equalizerEnabled_{false};
  std::atomic<int32_t> preampGain_{256};
  // The bands for decoders without a subband stage; used on the decode thread only, and
  // designed again there when the settings or the stream's format changed.
  PcmEqualizer pcmEqualizer_;
  std::atomic<bool> pcmEqualizerChanged_{true};
  // ReplayGain: the settings, and per song its path and tags (read only while it is on) and
  // the factor they give, which the decode thread applies to every buffer it submits.
  mutable std::mutex replayGainMutex_;
  ReplayGainSettings replayGain_;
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
  // The held buffer's first bytes that belong to the song before a seam, and their
  // ReplayGain factor.
  uint32_t heldLeadBytes_ = 0;
  double heldLeadFactor_ = 1.0;
  uint32_t ringBufferBytes_ = 0;

  Thread decodeThread_;

  PluginHost plugins_;  // outlives the decoders, which call into it
  std::array<std::unique_ptr<Song>, 2> songs_;
  // The song heard, which the control operations look at, and the song being decoded: the
  // same, but for the time between a seam being decoded and being heard. The decode thread
  // changes them under the control and decoder locks; decoding_ is the decode thread's own.
  std::atomic<Song*> audible_;
  Song* decoding_ = nullptr;
  // A seam is decoded and not heard yet; its first frame on the device.
  std::atomic<bool> seamPending_{false};
  std::atomic<uint64_t> seamFrame_{0};
  // A seek in the heard song arrived while the next one was being decoded: the decode thread
  // drops the next song and goes back.
  std::atomic<bool> returnToHeard_{false};
  mutable std::mutex nextSongMutex_;
  std::u16string nextSong_;
  uint64_t nextSongSerial_ = 0;   // counts SetNextSong calls
  uint64_t takenNextSerial_ = 0;  // the count when the decode thread took the next song

  WaveOutput output_;
};

}  // namespace qv
