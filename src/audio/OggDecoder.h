#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/Decoder.h"

namespace qv {

class OggFile;

// Plays Ogg Vorbis files through Tremor, which decodes straight into the output slots as
// 16-bit PCM.
class OggDecoder : public Decoder {
 public:
  static constexpr int kOutputBits = 16;

  OggDecoder();
  ~OggDecoder() override;

  DecoderType Type() const override { return DecoderType::OggVorbis; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return kOutputBits; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  bool Rewind() override;
  void Close() override;

  // The least free space a slot of this capacity is read into; a slot with less free space
  // is submitted.
  static uint32_t ReadThreshold(uint32_t capacity);

 private:
  // Queues the held slot once too little of it is free for another read.
  static void SubmitFullSlot(DecodeHost& host);
  // One read into the slot under the decoder lock; the step's result when the run is over,
  // nothing to go on (after a read, or after taking a pending seek).
  std::optional<DecodeResult> ReadIntoSlot(DecodeHost& host, DecodeHost::Buffer& buffer);

  std::unique_ptr<OggFile> file_;
  int64_t sampleRate_ = 0;
};

}  // namespace qv
