#include "audio/CodecManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "audio/ByteOrder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace qv {
namespace {

constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 768000;
constexpr uint16_t kMaxBlockAlign = 4096;

constexpr uint16_t kOutputBits = 16;
constexpr uint32_t kOutputBytesPerSample = kOutputBits / 8;
constexpr int kBitsPerByte = 8;

// The "fmt " extra bytes start with a 16-bit count of the bytes that follow.
constexpr size_t kCbSizeBytes = 2;
// WAVE_FORMAT_EXTENSIBLE: valid bits (2), channel mask (4), sub-format GUID (16), all counted
// by cbSize; the codec's own bytes, if any, follow them.
constexpr size_t kExtensibleFieldBytes = 22;
constexpr size_t kSubFormatOffset = 8;
constexpr size_t kGuidBytes = 16;
constexpr size_t kGuidTagBytes = 2;
// Every sub-format that stands for a format tag is the tag followed by this fixed tail.
constexpr uint8_t kSubFormatGuidTail[kGuidBytes - kGuidTagBytes] = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint16_t kAdpcmBits = 4;
constexpr uint16_t kCompandedBits = 8;
// Per channel: IMA blocks open with a 4-byte header, MS ADPCM blocks with a 7-byte one.
constexpr uint32_t kImaHeaderBytes = 4;
constexpr uint32_t kMsHeaderBytes = 7;
// IMA data comes in 4-byte words per channel, eight 4-bit samples each.
constexpr uint32_t kImaWordBytes = 4;
constexpr uint32_t kImaSamplesPerWord = 8;
// The MS ADPCM header holds two whole samples; each data byte then holds two more.
constexpr uint32_t kMsHeaderSamples = 2;
constexpr uint32_t kMsSamplesPerByte = 2;
// The block's samples per block (2), coefficient count (2) and the seven standard coefficient
// pairs (7 x 4) that every MS ADPCM format carries.
constexpr size_t kMsAdpcmCodecBytes = 4 + 7 * 4;
// GSM 6.10 in WAVE files: two 160-sample frames packed into 65 bytes, mono only.
constexpr uint16_t kGsmBlockAlign = 65;
constexpr uint32_t kGsmSamplesPerBlock = 320;

// Packets of frame-by-frame codecs stay small so that one packet's output stays small.
constexpr size_t kMaxFramePacketBytes = 4096;

enum class BlockLayout { kFrames, kImaAdpcm, kMsAdpcm, kGsm };

struct Codec {
  AVCodecID id;
  BlockLayout layout;
};

// Everything a conversion needs to know about a usable source format.
struct Plan {
  Codec codec;
  uint32_t samplesPerBlock;
  std::span<const uint8_t> codecBytes;
};

bool FieldsUsable(const WaveFormat& format) {
  return format.channels > 0 && format.channels <= kMaxChannels && format.samplesPerSec > 0 &&
         format.samplesPerSec <= kMaxSampleRate && format.blockAlign > 0 &&
         format.blockAlign <= kMaxBlockAlign;
}

bool HasStandardSubFormat(const WaveFormat& format) {
  const size_t tailOffset = kSubFormatOffset + kGuidTagBytes;
  if (format.extra.size() < kSubFormatOffset + kGuidBytes) {
    return false;
  }
  return std::equal(std::begin(kSubFormatGuidTail), std::end(kSubFormatGuidTail),
                    format.extra.begin() + static_cast<std::ptrdiff_t>(tailOffset));
}

std::optional<Codec> CodecIf(bool fits, AVCodecID id, BlockLayout layout) {
  return fits ? std::optional<Codec>(Codec{id, layout}) : std::nullopt;
}

// Plain 8- and 16-bit PCM is played directly and never reaches the codec manager; the
// extensible form of it does.
std::optional<Codec> PcmCodec(uint16_t bits, bool extensible) {
  switch (bits) {
    case 8:
      return CodecIf(extensible, AV_CODEC_ID_PCM_U8, BlockLayout::kFrames);
    case 16:
      return CodecIf(extensible, AV_CODEC_ID_PCM_S16LE, BlockLayout::kFrames);
    case 24:
      return Codec{AV_CODEC_ID_PCM_S24LE, BlockLayout::kFrames};
    case 32:
      return Codec{AV_CODEC_ID_PCM_S32LE, BlockLayout::kFrames};
    default:
      return std::nullopt;
  }
}

std::optional<Codec> FloatCodec(uint16_t bits) {
  switch (bits) {
    case 32:
      return Codec{AV_CODEC_ID_PCM_F32LE, BlockLayout::kFrames};
    case 64:
      return Codec{AV_CODEC_ID_PCM_F64LE, BlockLayout::kFrames};
    default:
      return std::nullopt;
  }
}

// The decoder for a tag at the given sample width; nothing when the pair makes no sense.
std::optional<Codec> ChooseCodec(uint16_t tag, uint16_t bits, bool extensible) {
  switch (tag) {
    case kWaveFormatPcm:
      return PcmCodec(bits, extensible);
    case kWaveFormatIeeeFloat:
      return FloatCodec(bits);
    case kWaveFormatALaw:
      return CodecIf(bits == kCompandedBits, AV_CODEC_ID_PCM_ALAW, BlockLayout::kFrames);
    case kWaveFormatMuLaw:
      return CodecIf(bits == kCompandedBits, AV_CODEC_ID_PCM_MULAW, BlockLayout::kFrames);
    case kWaveFormatImaAdpcm:
      return CodecIf(bits == kAdpcmBits, AV_CODEC_ID_ADPCM_IMA_WAV, BlockLayout::kImaAdpcm);
    case kWaveFormatMsAdpcm:
      return CodecIf(bits == kAdpcmBits, AV_CODEC_ID_ADPCM_MS, BlockLayout::kMsAdpcm);
    case kWaveFormatGsm610:
      // GSM carries no sample width; writers put 0 or anything else there.
      return Codec{AV_CODEC_ID_GSM_MS, BlockLayout::kGsm};
    default:
      return std::nullopt;
  }
}

// Samples per channel in one block; nothing when the block shape does not fit the codec.
std::optional<uint32_t> SamplesPerBlock(BlockLayout layout, const WaveFormat& format) {
  const uint32_t channels = format.channels;
  const uint32_t blockAlign = format.blockAlign;
  switch (layout) {
    case BlockLayout::kFrames:
      if (blockAlign != channels * format.bitsPerSample / kBitsPerByte) {
        return std::nullopt;
      }
      return 1;
    case BlockLayout::kImaAdpcm:
      if (blockAlign < kImaHeaderBytes * channels) {
        return std::nullopt;
      }
      return (blockAlign - kImaHeaderBytes * channels) * kImaSamplesPerWord /
                 (kImaWordBytes * channels) +
             1;
    case BlockLayout::kMsAdpcm:
      if (blockAlign < kMsHeaderBytes * channels) {
        return std::nullopt;
      }
      return (blockAlign - kMsHeaderBytes * channels) * kMsSamplesPerByte / channels +
             kMsHeaderSamples;
    case BlockLayout::kGsm:
      if (channels != 1 || blockAlign != kGsmBlockAlign) {
        return std::nullopt;
      }
      return kGsmSamplesPerBlock;
  }
  return std::nullopt;
}

// The codec's own bytes after cbSize (and after the extensible fields), as far as the extra
// bytes really hold them.
std::span<const uint8_t> CodecBytes(const WaveFormat& format) {
  if (format.extra.size() < kCbSizeBytes) {
    return {};
  }
  const size_t declared = ReadLe16(format.extra.data());
  const size_t skipped = format.formatTag == kWaveFormatExtensible ? kExtensibleFieldBytes : 0;
  const size_t start = kCbSizeBytes + skipped;
  if (declared <= skipped || format.extra.size() <= start) {
    return {};
  }
  const size_t length = std::min(declared - skipped, format.extra.size() - start);
  return std::span<const uint8_t>(format.extra).subspan(start, length);
}

size_t RequiredCodecBytes(BlockLayout layout) {
  return layout == BlockLayout::kMsAdpcm ? kMsAdpcmCodecBytes : 0;
}

std::optional<Plan> PlanConversion(const WaveFormat& format) {
  if (!FieldsUsable(format)) {
    return std::nullopt;
  }
  const bool extensible = format.formatTag == kWaveFormatExtensible;
  if (extensible && !HasStandardSubFormat(format)) {
    return std::nullopt;
  }
  const std::optional<Codec> codec =
      ChooseCodec(format.EffectiveTag(), format.bitsPerSample, extensible);
  if (!codec) {
    return std::nullopt;
  }
  const std::optional<uint32_t> samplesPerBlock = SamplesPerBlock(codec->layout, format);
  if (!samplesPerBlock) {
    return std::nullopt;
  }
  const std::span<const uint8_t> codecBytes = CodecBytes(format);
  if (codecBytes.size() < RequiredCodecBytes(codec->layout)) {
    return std::nullopt;
  }
  if (avcodec_find_decoder(codec->id) == nullptr) {
    return std::nullopt;
  }
  return Plan{*codec, *samplesPerBlock, codecBytes};
}

PcmFormat OutputFormat(const WaveFormat& source) {
  return PcmFormat{source.channels, source.samplesPerSec, kOutputBits};
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerDeleter {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

// Bytes waiting in order: appended at the back, taken from the front.
class ByteQueue {
 public:
  size_t Size() const { return bytes_.size() - front_; }
  uint8_t* Front() { return bytes_.data() + front_; }

  void Append(const uint8_t* data, size_t count) {
    Compact();
    bytes_.insert(bytes_.end(), data, data + count);
  }

  // Room for count more bytes at the back, to be trimmed by DropBack when not all are used.
  uint8_t* Extend(size_t count) {
    Compact();
    const size_t old = bytes_.size();
    bytes_.resize(old + count);
    return bytes_.data() + old;
  }
  void DropBack(size_t count) { bytes_.resize(bytes_.size() - count); }

  void Consume(size_t count) { front_ += count; }

  size_t TakeInto(uint8_t* dst, size_t capacity) {
    const size_t count = std::min(capacity, Size());
    if (count > 0) {
      std::memcpy(dst, Front(), count);
      Consume(count);
    }
    return count;
  }

  void Clear() {
    bytes_.clear();
    front_ = 0;
  }

 private:
  void Compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(front_));
    front_ = 0;
  }

  std::vector<uint8_t> bytes_;
  size_t front_ = 0;
};

// The libav handles of one open conversion.
struct Decoder {
  CodecContextPtr context;
  ResamplerPtr resampler;
  PacketPtr packet;
  FramePtr frame;
};

class AvConversionStream final : public ConversionStream {
 public:
  AvConversionStream(const Plan& plan, const WaveFormat& source, Decoder decoder)
      : decoder_(std::move(decoder)),
        multiBlockPackets_(plan.codec.layout == BlockLayout::kFrames),
        blockAlign_(source.blockAlign),
        frameBytes_(source.channels * kOutputBytesPerSample),
        outputPerBlock_(plan.samplesPerBlock * frameBytes_),
        decodedFormat_(decoder_.context->sample_fmt) {}

  uint32_t SourceSizeFor(uint32_t destBytes) const override {
    const uint64_t available = pendingOut_.Size() + WholeBlocksWaiting() * outputPerBlock_;
    if (available >= destBytes) {
      return 0;
    }
    const uint64_t blocks = std::max<uint64_t>(1, CeilDiv(destBytes - available, outputPerBlock_));
    const uint64_t partial = pendingIn_.Size() % blockAlign_;
    const uint64_t bytes = blocks * blockAlign_ - partial;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
  }

  bool Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCapacity,
               uint32_t& dstUsed) override {
    dstUsed = 0;
    if (broken_ || (src == nullptr && srcBytes > 0) || (dst == nullptr && dstCapacity > 0)) {
      return false;
    }
    if (srcBytes > 0) {
      pendingIn_.Append(src, srcBytes);
    }
    // Decoding waits until the output already made has gone out, so at most one packet's
    // output ever waits inside.
    while (true) {
      dstUsed += static_cast<uint32_t>(pendingOut_.TakeInto(dst + dstUsed, dstCapacity - dstUsed));
      if (dstUsed == dstCapacity) {
        return true;
      }
      switch (DecodeNextPacket(dstCapacity - dstUsed)) {
        case Step::kDecoded:
          break;
        case Step::kNeedInput:
          return true;
        case Step::kFailed:
          return false;
      }
    }
  }

  bool HasPendingOutput() const override {
    return pendingOut_.Size() > 0 || WholeBlocksWaiting() > 0;
  }

  void Reset() override {
    pendingIn_.Clear();
    pendingOut_.Clear();
    avcodec_flush_buffers(decoder_.context.get());
    // Initialising again clears whatever samples the resampler still holds.
    broken_ = swr_init(decoder_.resampler.get()) < 0;
  }

 private:
  enum class Step { kDecoded, kNeedInput, kFailed };

  static uint64_t CeilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
  }

  size_t WholeBlocksWaiting() const { return pendingIn_.Size() / blockAlign_; }

  // ADPCM and GSM decoders take exactly one block per packet; the frame-by-frame codecs take
  // as many whole blocks as fill the room left in the destination, within a size bound.
  size_t BlocksForPacket(uint32_t room) const {
    if (!multiBlockPackets_) {
      return 1;
    }
    const size_t wanted = std::max<uint64_t>(1, CeilDiv(room, outputPerBlock_));
    const size_t bound = std::max<size_t>(1, kMaxFramePacketBytes / blockAlign_);
    return std::min({wanted, bound, WholeBlocksWaiting()});
  }

  Step DecodeNextPacket(uint32_t room) {
    if (WholeBlocksWaiting() == 0) {
      return Step::kNeedInput;
    }
    const size_t bytes = BlocksForPacket(room) * blockAlign_;
    uint8_t* data = pendingIn_.Front();
    const bool sent = SendPacket(data, bytes);
    pendingIn_.Consume(bytes);
    return sent && ReceiveFrames() ? Step::kDecoded : Step::kFailed;
  }

  bool SendPacket(uint8_t* data, size_t bytes) {
    AVPacket* packet = decoder_.packet.get();
    // Not reference-counted: the decoder copies the bytes (with its padding) when it keeps them.
    packet->data = data;
    packet->size = static_cast<int>(bytes);
    int result = avcodec_send_packet(decoder_.context.get(), packet);
    if (result == AVERROR(EAGAIN) && ReceiveFrames()) {
      result = avcodec_send_packet(decoder_.context.get(), packet);
    }
    packet->data = nullptr;
    packet->size = 0;
    return result >= 0;
  }

  bool ReceiveFrames() {
    AVFrame* frame = decoder_.frame.get();
    while (true) {
      const int result = avcodec_receive_frame(decoder_.context.get(), frame);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return true;
      }
      if (result < 0) {
        return false;
      }
      const bool converted = AppendConverted(*frame);
      av_frame_unref(frame);
      if (!converted) {
        return false;
      }
    }
  }

  bool AppendConverted(const AVFrame& frame) {
    if (frame.format != decodedFormat_ ||
        static_cast<uint32_t>(frame.ch_layout.nb_channels) * kOutputBytesPerSample != frameBytes_) {
      return false;
    }
    SwrContext* resampler = decoder_.resampler.get();
    const int capacity = swr_get_out_samples(resampler, frame.nb_samples);
    if (capacity < 0) {
      return false;
    }
    const size_t reserved = static_cast<size_t>(capacity) * frameBytes_;
    uint8_t* out = pendingOut_.Extend(reserved);
    const int produced =
        swr_convert(resampler, &out, capacity, const_cast<const uint8_t**>(frame.extended_data),
                    frame.nb_samples);
    const size_t used = produced > 0 ? static_cast<size_t>(produced) * frameBytes_ : 0;
    pendingOut_.DropBack(reserved - used);
    return produced >= 0;
  }

  Decoder decoder_;
  const bool multiBlockPackets_;
  const uint32_t blockAlign_;
  const uint32_t frameBytes_;
  const uint32_t outputPerBlock_;
  const AVSampleFormat decodedFormat_;
  ByteQueue pendingIn_;
  ByteQueue pendingOut_;
  bool broken_ = false;
};

bool AttachExtradata(AVCodecContext& context, std::span<const uint8_t> codecBytes) {
  if (codecBytes.empty()) {
    return true;
  }
  auto* extradata =
      static_cast<uint8_t*>(av_mallocz(codecBytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (extradata == nullptr) {
    return false;
  }
  std::memcpy(extradata, codecBytes.data(), codecBytes.size());
  // The codec context owns and frees it from here on.
  context.extradata = extradata;
  context.extradata_size = static_cast<int>(codecBytes.size());
  return true;
}

CodecContextPtr OpenCodec(const Plan& plan, const WaveFormat& source) {
  const AVCodec* codec = avcodec_find_decoder(plan.codec.id);
  if (codec == nullptr) {
    return nullptr;
  }
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) {
    return nullptr;
  }
  context->sample_rate = static_cast<int>(source.samplesPerSec);
  av_channel_layout_default(&context->ch_layout, source.channels);
  context->block_align = source.blockAlign;
  context->bits_per_coded_sample = source.bitsPerSample;
  if (!AttachExtradata(*context, plan.codecBytes) ||
      avcodec_open2(context.get(), codec, nullptr) < 0 ||
      context->ch_layout.nb_channels != source.channels) {
    return nullptr;
  }
  return context;
}

// Interleaved 16-bit output at the decoder's own rate and channel layout. The context is not
// changed; this libswresample only takes the layouts through non-const pointers.
ResamplerPtr OpenResampler(AVCodecContext& context) {
  SwrContext* raw = nullptr;
  const int result =
      swr_alloc_set_opts2(&raw, &context.ch_layout, AV_SAMPLE_FMT_S16, context.sample_rate,
                          &context.ch_layout, context.sample_fmt, context.sample_rate, 0, nullptr);
  ResamplerPtr resampler(raw);
  if (result < 0 || !resampler || swr_init(resampler.get()) < 0) {
    return nullptr;
  }
  return resampler;
}

}  // namespace

std::optional<PcmFormat> SuggestPcmFormat(const WaveFormat& source) {
  if (!PlanConversion(source)) {
    return std::nullopt;
  }
  return OutputFormat(source);
}

std::unique_ptr<ConversionStream> OpenConversionStream(const WaveFormat& source,
                                                       const PcmFormat& destination) {
  const std::optional<Plan> plan = PlanConversion(source);
  if (!plan || destination != OutputFormat(source)) {
    return nullptr;
  }
  Decoder decoder;
  decoder.context = OpenCodec(*plan, source);
  if (!decoder.context) {
    return nullptr;
  }
  decoder.resampler = OpenResampler(*decoder.context);
  decoder.packet.reset(av_packet_alloc());
  decoder.frame.reset(av_frame_alloc());
  if (!decoder.resampler || !decoder.packet || !decoder.frame) {
    return nullptr;
  }
  return std::make_unique<AvConversionStream>(*plan, source, std::move(decoder));
}

}  // namespace qv
