#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/Decoder.h"
#include "audio/Equalizer.h"
#include "audio/Mp3Frame.h"

namespace qv {

class FileReader;
class MadDecoderState;

// Plays MPEG-1, MPEG-2 and MPEG-2.5 audio, layers I to III, through libmad. Finds and checks
// frame headers itself, takes the duration from a "Xing" or "VBRI" frame count or else from
// the file size, seeks by frame arithmetic, and applies the equalizer to the subband samples
// before synthesis (so the engine's PCM preamp is never used).
class Mp3Decoder : public Decoder {
 public:
  // Input read from the file per turn; the smaller size is a fallback when memory is short.
  static constexpr uint32_t kInputBytes = 16384;
  static constexpr uint32_t kFallbackInputBytes = 2048;
  static constexpr int kOutputBits = 16;

  explicit Mp3Decoder(FileReader& reader);
  ~Mp3Decoder() override;

  DecoderType Type() const override { return DecoderType::Mp3; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return kOutputBits; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  bool Rewind() override;
  void ResetRunningState() override;
  void BeginRun(const EqualizerSettings& equalizer) override;
  void EndRun() override;
  void OnEqualizerChanged(const EqualizerSettings& equalizer) override;
  void Close() override;

  // For tests and tools: where the first accepted frame starts, whether a run's decoder state
  // exists, and its subband gains.
  uint64_t FirstFrameOffset() const { return firstFrameOffset_; }
  bool HasDecoderState() const;
  std::optional<std::array<int32_t, kSubbandCount>> SubbandGains() const;

 private:
  bool ReadStreamHeaders(uint32_t& totalSamples);
  bool FindFirstFrame(Mp3FrameHeader& first);
  bool SeekToAudioStart();
  uint64_t LeadingTagBytes();
  bool ReadExactAt(uint64_t offset, uint8_t* bytes, uint32_t count);
  bool ReadFrameCount(uint64_t offset, std::optional<uint32_t>& count);
  uint32_t DurationFromFrameCount(uint32_t count);
  uint32_t DurationFromFileSize() const;
  bool MatchesStream(const uint8_t* bytes) const;
  bool FindNextFrame(const uint8_t* input, uint32_t length, uint32_t& consumed) const;
  struct FrameLoopOutcome {
    uint32_t consumed = 0;
    bool failed = false;
  };
  FrameLoopOutcome DecodeFrames(DecodeHost& host, const uint8_t* input, uint32_t length);
  void RecreateState();
  void DestroyState();

  FileReader& reader_;
  StreamInfo info_;
  uint64_t firstFrameOffset_ = 0;
  uint64_t audioStart_ = 0;  // behind a leading ID3v2 tag, never past the first frame

  // Guards the state's coming and going and the stored settings against the equalizer
  // changes of the user-interface thread. The decode thread, which alone creates and
  // destroys the state, uses it without the lock.
  mutable std::mutex stateMutex_;
  std::unique_ptr<MadDecoderState> state_;
  // The last settings received; they outlive each run's state and shape the next one.
  EqualizerSettings equalizer_{};
};

}  // namespace qv
