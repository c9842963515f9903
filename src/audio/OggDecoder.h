#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/Decoder.h"
#include "audio/PcmFormat.h"

namespace qv {

class FileReader;
class OggFile;

// Plays Ogg Vorbis files through libvorbisfile, which decodes straight into the output slots
// as 16-bit PCM. A chained file plays every link; when a link changes the channels or the
// rate, the engine reopens the output for it.
class OggDecoder : public Decoder {
 public:
  static constexpr int kOutputBits = 16;

  explicit OggDecoder(FileReader& reader);
  ~OggDecoder() override;
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  DecoderType Type() const override { return DecoderType::OggVorbis; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return kOutputBits; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  bool Rewind() override;
  void ResetRunningState() override;
  void BeginRun(const EqualizerSettings& equalizer) override;
  PcmFormat NextFormat() const override { return nextFormat_; }
  void AcceptFormat() override;
  void Close() override;

  // The least free space a slot of this capacity is read into; a slot with less free space
  // is submitted.
  static uint32_t ReadThreshold(uint32_t capacity);

 private:
  // Queues the held slot once too little of it is free for another read.
  void SubmitFullSlot(DecodeHost& host) const;
  // One read into the slot under the decoder lock; the step's result when the run is over,
  // nothing to go on (after a read, or after taking a pending seek).
  std::optional<DecodeResult> ReadIntoSlot(DecodeHost& host, DecodeHost::Buffer& buffer);
  void Deliver(DecodeHost& host, DecodeHost::Buffer& buffer, const uint8_t* bytes, uint32_t count);

  FileReader& reader_;
  std::unique_ptr<OggFile> file_;
  PcmFormat openFormat_;    // the link current at open
  PcmFormat outputFormat_;  // what the output is open with
  PcmFormat nextFormat_;    // the format of the link that follows a FormatChanged
  // Samples of a link in another format than the output's, read before the change was seen;
  // they play first once the output is reopened.
  std::vector<uint8_t> waiting_;
};

}  // namespace qv
