#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/Decoder.h"
#include "quorvane/decoder_plugin.h"

namespace qv {

class PluginHost;

// Plays a file through the first decoding plug-in that opens it: with a handle of its own
// when the plug-in offers its table of open files, so that engines never share a plug-in's
// file; through the handle-less functions otherwise. The host must outlive the decoder.
class PluginDecoder : public Decoder {
 public:
  // The stream formats taken from a plug-in: up to 8 channels and 768 kHz of 8-, 16- or
  // 32-bit PCM (the widths the output plays).
  static constexpr int32_t kMaxChannels = 8;
  static constexpr int32_t kMaxSampleRate = 768000;

  explicit PluginDecoder(PluginHost& plugins);
  ~PluginDecoder() override;
  PluginDecoder(const PluginDecoder&) = delete;
  PluginDecoder& operator=(const PluginDecoder&) = delete;

  DecoderType Type() const override { return DecoderType::Plugin; }
  bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) override;
  int OutputBitsPerSample() const override { return bitsPerSample_; }
  DecodeResult DecodeStep(DecodeHost& host) override;
  std::optional<uint32_t> Seek(int32_t ms) override;
  // Calls the plug-in's own rewind; false, as no reposition needs announcing.
  bool Rewind() override;
  // Every plug-in that applies the equalizer itself gets the new settings.
  void OnEqualizerChanged(const EqualizerSettings& equalizer) override;
  // True unless a plug-in serves the file through its handle-less functions.
  bool LeavesOtherFilesAlone() const override { return serving_ < 0 || stream_ != nullptr; }
  void Close() override;

  // The index of the plug-in serving the open file, -1 when none does.
  int ServingPlugin() const { return serving_; }

 private:
  static bool IsPlayable(const PluginStreamInfo& info);
  bool OpenWith(int index, const std::u16string& path, PluginStreamInfo& stream);
  const DecoderPluginTable* ServingTable() const;
  bool ServingHas(uint32_t capability) const;
  // The serving plug-in's functions, through the handle when there is one.
  int32_t StartServing() const;
  int32_t DecodeServing(PluginBuffer& buffer) const;
  int32_t SeekServing(int32_t ms) const;
  void RewindServing() const;
  void CloseServing();

  PluginHost& plugins_;
  int serving_ = -1;
  const DecoderStreamTable* streams_ = nullptr;
  PluginStream* stream_ = nullptr;
  int bitsPerSample_ = 0;
  int32_t sampleRate_ = 0;
};

}  // namespace qv
