#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/Decoder.h"
#include "audio/Equalizer.h"
#include "audio/Mp3Layout.h"
#include "audio/PcmFormat.h"

struct mpg123_handle_struct;

namespace qv {

class FileReader;

// Plays MPEG-1, MPEG-2 and MPEG-2.5 audio, layers I to III, free format included, through
// libmpg123. Finds the first frame and the frame-count header itself; libmpg123 sees only the
// audio between the tags, decodes it gaplessly (the encoder's delay and padding removed, as
// the LAME header tells), seeks to the sample with its frame index and applies the equalizer
// to the 32 subbands before synthesis (so the engine's PCM preamp is never used). A change of
// channels or rate inside the stream is reported to the engine, which reopens the output.
class Mp3Decoder : public Decoder {
 public:
  static constexpr int kOutputBits = 16;

  explicit Mp3Decoder(FileReader& reader);
  ~Mp3Decoder() override;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  DecoderType Type() const override { return DecoderType::Mp3; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return kOutputBits; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  bool Rewind() override;
  void ResetRunningState() override;
  void BeginRun(const EqualizerSettings& equalizer) override;
  void OnEqualizerChanged(const EqualizerSettings& equalizer) override;
  PcmFormat NextFormat() const override { return nextFormat_; }
  void AcceptFormat() override;
  void Close() override;

  // For tests and tools: where the audio lies, and the subband factors in effect (none while
  // the equalizer is off or neutral, when the decoder's output is left exactly as it is).
  const Mp3Layout& Layout() const { return layout_; }
  std::optional<std::array<double, kSubbandCount>> EqualizerFactors() const;

 private:
  struct Window;
  struct HandleDeleter {
    void operator()(mpg123_handle_struct* handle) const;
  };

  bool OpenDecoder();
  std::vector<uint8_t> SilentFrame();
  uint32_t StreamLength();
  void DescribeStream(StreamInfo& info, uint32_t totalSamples) const;
  void ApplyPendingEqualizer();
  bool FormatDiffers();
  std::optional<DecodeResult> DecodeIntoSlot(DecodeHost& host);

  FileReader& reader_;
  Mp3Layout layout_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<mpg123_handle_struct, HandleDeleter> handle_;
  PcmFormat openFormat_;    // the first frame's channels and rate
  PcmFormat outputFormat_;  // what the output is open with
  PcmFormat nextFormat_;    // what the stream goes on with after a FormatChanged
  bool formatUncertain_ = false;
  // Samples of the last decoded frame that did not fit the slot; they live in libmpg123's
  // buffer until its next call.
  const uint8_t* pending_ = nullptr;
  size_t pendingBytes_ = 0;

  // The settings come from the user-interface thread and are applied on the decode thread
  // before the next frame, as libmpg123's handle belongs to one thread at a time.
  mutable std::mutex equalizerMutex_;
  EqualizerSettings equalizer_{};
  std::atomic<bool> equalizerChanged_{false};
  std::optional<std::array<double, kSubbandCount>> appliedFactors_;
};

}  // namespace qv
