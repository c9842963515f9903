#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/CodecManager.h"
#include "audio/Decoder.h"
#include "audio/PcmFormat.h"
#include "audio/WaveFormat.h"

namespace qv {

class FileReader;

// Plays RIFF WAVE files. 8- and 16-bit PCM goes to the output as it is (apart from the
// preamp); every other sample format is converted to 16-bit PCM by the codec manager.
class WavDecoder : public Decoder {
 public:
  // Bytes read from the file per conversion, at most.
  static constexpr uint32_t kStagingBytes = 4096;
  // The largest block alignment accepted.
  static constexpr uint16_t kMaxBlockAlign = 4096;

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
  uint64_t DataStart() const { return dataStart_; }
  uint32_t DataSize() const { return dataSize_; }
  bool IsConverted() const { return conversion_ != nullptr; }

 private:
  bool Parse(uint32_t& totalSamples);
  bool ReadExact(void* destination, uint32_t count);
  bool ReadU32(uint32_t& value);
  bool ReadFormatChunk();
  bool ChooseOutputFormat();
  bool FindDataChunk(uint32_t& id);
  uint32_t TotalSamples() const;
  bool IsPassThrough() const;
  bool HasUncompressedSamples() const;
  DecodeResult DecodePassThrough(DecodeHost& host);
  DecodeResult DecodeConverted(DecodeHost& host);

  FileReader& reader_;
  WaveFormat source_;
  PcmFormat output_;
  std::unique_ptr<ConversionStream> conversion_;
  std::optional<uint32_t> factSamples_;
  uint64_t dataStart_ = 0;
  uint32_t dataSize_ = 0;
  uint32_t dataPosition_ = 0;
  std::vector<uint8_t> staging_;
};

}  // namespace qv
