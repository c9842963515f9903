#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/CodecManager.h"
#include "audio/Decoder.h"
#include "audio/PcmFormat.h"
#include "audio/WavLayout.h"
#include "audio/WaveFormat.h"

namespace qv {

class FileReader;

// Plays RIFF WAVE files, RF64 and BW64 included. 8- and 16-bit PCM goes to the output as it
// is (apart from the preamp); every other sample format is converted to 16-bit PCM by the
// codec manager.
class WavDecoder : public Decoder {
 public:
  // Bytes read from the file per conversion, at most.
  static constexpr uint32_t kStagingBytes = 4096;

  explicit WavDecoder(FileReader& reader);
  ~WavDecoder() override;

  DecoderType Type() const override { return DecoderType::Wav; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return output_.bitsPerSample; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  bool Rewind() override;
  void ResetRunningState() override;
  void Close() override;

  // Where the samples start and how many bytes of them play (for tests and tools).
  uint64_t DataStart() const { return layout_.dataStart; }
  uint64_t DataSize() const { return layout_.dataSize; }
  bool IsConverted() const { return conversion_ != nullptr; }

 private:
  bool Parse(uint32_t& totalSamples);
  bool ChooseOutputFormat();
  uint64_t TotalSamples() const;
  bool IsPassThrough() const;
  bool HasUncompressedSamples() const;
  DecodeResult DecodePassThrough(DecodeHost& host);
  DecodeResult DecodeConverted(DecodeHost& host);

  FileReader& reader_;
  WavLayout layout_;
  const WaveFormat& source_ = layout_.format;
  PcmFormat output_;
  std::unique_ptr<ConversionStream> conversion_;
  uint64_t dataPosition_ = 0;
  std::vector<uint8_t> staging_;
};

}  // namespace qv
