/*
 * General decoder plug-in over libavformat and libavcodec: AAC and ALAC (MPEG-4), Opus,
 * WavPack, Monkey's Audio, AIFF, WMA, Musepack and True Audio, decoded in the stream's
 * channels and rate to 16-bit PCM (sources of 16 bits or fewer) or 32-bit PCM (24- and 32-bit
 * sources, floating-point codecs), with seeking to the sample, duration, bitrate and tags. MP3,
 * Vorbis, FLAC and WAV are refused: the player's own decoders play them.
 *
 * It knows nothing of the player but the public plug-in header. Every open file keeps its
 * state of its own (the stream table); the handle-less functions of the plug-in table serve
 * one file of their own.
 */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "musepack_header.h"
#include "plugin_fifo.h"
#include "plugin_table.h"
#include "plugin_text.h"
#include "quorvane/decoder_plugin.h"

#define EXPORTED __attribute__((visibility("default")))

enum {
  kNarrowOutputBits = 16,
  kWideOutputBits = 32,
  kBitsPerByte = 8,
  kMaxChannels = 8,
  kMaxSampleRate = 768000,
  kMsPerSecond = 1000,
  kBitsPerKilobit = 1000,
  kSeekLeadInMs = 500,
};

static const double kSecondsPerMs = 0.001;

/* ---- Which files are ours ---- */

/* The codecs this plug-in plays in any container. */
static const enum AVCodecID kCodecs[] = {
    AV_CODEC_ID_AAC,     AV_CODEC_ID_AAC_LATM,    AV_CODEC_ID_ALAC,      AV_CODEC_ID_OPUS,
    AV_CODEC_ID_WAVPACK, AV_CODEC_ID_APE,         AV_CODEC_ID_WMAV1,     AV_CODEC_ID_WMAV2,
    AV_CODEC_ID_WMAPRO,  AV_CODEC_ID_WMALOSSLESS, AV_CODEC_ID_MUSEPACK7, AV_CODEC_ID_MUSEPACK8,
    AV_CODEC_ID_TTA,
};

/* Plain PCM is ours only in AIFF; in WAV the player's own decoder plays it. */
static int IsAiffPcm(const AVFormatContext* format, enum AVCodecID codec) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  return strcmp(format->iformat->name, "aiff") == 0 && descriptor != NULL &&
         strncmp(descriptor->name, "pcm_", 4) == 0;
}

static int IsOurs(const AVFormatContext* format, enum AVCodecID codec) {
  for (size_t i = 0; i < sizeof kCodecs / sizeof kCodecs[0]; ++i) {
    if (kCodecs[i] == codec) {
      return 1;
    }
  }
  return IsAiffPcm(format, codec);
}

struct Extension {
  const char16_t* extension;
  const char16_t* description;
};

static const struct Extension kExtensions[] = {
    {u"m4a", u"MPEG-4 audio (AAC, ALAC)"},
    {u"m4b", u"MPEG-4 audio book"},
    {u"aac", u"AAC audio"},
    {u"opus", u"Opus audio"},
    {u"wv", u"WavPack audio"},
    {u"ape", u"Monkey's Audio"},
    {u"aif", u"AIFF audio"},
    {u"aiff", u"AIFF audio"},
    {u"aifc", u"AIFF-C audio"},
    {u"wma", u"Windows Media audio"},
    {u"mpc", u"Musepack audio"},
    {u"tta", u"True Audio"},
};

static const int32_t kExtensionCount = (int32_t)(sizeof kExtensions / sizeof kExtensions[0]);

/* ---- The open file ---- */

struct PluginStream {
  AVFormatContext* format;
  AVCodecContext* codec;
  SwrContext* resampler;
  AVPacket* packet;
  AVFrame* frame;
  AVStream* stream;
  int channels;
  int sampleRate;
  int outputBits;
  enum AVSampleFormat outputFormat;
  AVChannelLayout outputLayout;
  /* The input the resampler is set up for; another one sets it up again. */
  AVChannelLayout inputLayout;
  int inputRate;
  int inputFormat;
  int64_t totalSamples; /* 0 when the file does not say */
  /* The timestamp, in sample frames, of the stream's first sample; INT64_MIN until known. */
  int64_t origin;
  /* Where the next frame starts, counted on from the last one; INT64_MIN when unknown. */
  int64_t nextPosition;
  /* After a seek: the sample frame the output starts at; -1 when none is being looked for. */
  int64_t seekTarget;
  /* Seeks decode from the start: the container's times after a seek cannot be trusted. */
  int seeksFromStart;
  int64_t delivered; /* sample frames handed out or dropped since the last reposition */
  int demuxEnded;
  int ended;
  int broken;
  char* path;
  QvFifo fifo;
};

static size_t FrameBytes(const PluginStream* s) {
  return (size_t)s->channels * (size_t)(s->outputBits / kBitsPerByte);
}

/* Sources wider than 16 bits: 24- and 32-bit integers (held in 32-bit samples, or in 16-bit
 * ones that say they carry more) and floating point. */
static int IsWideSource(const AVCodecContext* codec) {
  switch (av_get_packed_sample_fmt(codec->sample_fmt)) {
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
      return 1;
    case AV_SAMPLE_FMT_S16:
      return codec->bits_per_raw_sample > kNarrowOutputBits;
    default:
      return 0;
  }
}

/* Wide sources are delivered at 32 bits, the others at 16: never narrower than the source,
 * so nothing is lost here (the player dithers where its output needs fewer bits). */
static void ChooseOutputWidth(PluginStream* s) {
  const int wide = IsWideSource(s->codec);
  s->outputBits = wide ? kWideOutputBits : kNarrowOutputBits;
  s->outputFormat = wide ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
}

/* A layout without channel order gets the usual one for its channel count. */
static void UsableLayout(const AVChannelLayout* from, AVChannelLayout* to) {
  if (from->order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(to, from) < 0) {
    av_channel_layout_default(to, from->nb_channels);
  }
}

static void ReleaseDecoding(PluginStream* s) {
  swr_free(&s->resampler);
  av_frame_free(&s->frame);
  av_packet_free(&s->packet);
  avcodec_free_context(&s->codec);
  avformat_close_input(&s->format);
  av_channel_layout_uninit(&s->outputLayout);
  av_channel_layout_uninit(&s->inputLayout);
  s->stream = NULL;
  s->inputRate = 0;
}

static void CloseStream(PluginStream* s) {
  if (s == NULL) {
    return;
  }
  ReleaseDecoding(s);
  QvFifoFree(&s->fifo);
  free(s->path);
  free(s);
}

/* True when a stream of the container may be ours: its codec is, or the header does not
 * say (the stream's packets will). Other files are refused before any decoding. */
static int MayBeOurs(const AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const enum AVCodecID codec = format->streams[i]->codecpar->codec_id;
    if (codec == AV_CODEC_ID_NONE || IsOurs(format, codec)) {
      return 1;
    }
  }
  return 0;
}

/* The container's header and the best audio stream, if its codec is ours; the other
 * streams (cover pictures, video) are not read. With probe, the first packets are decoded
 * to learn what the header leaves open (the channels of raw AAC, for one). */
static AVStream* OpenContainer(const char* path, AVFormatContext** format, int probe) {
  if (avformat_open_input(format, path, NULL, NULL) < 0 || !MayBeOurs(*format) ||
      (probe && avformat_find_stream_info(*format, NULL) < 0)) {
    return NULL;
  }
  const int index = av_find_best_stream(*format, AVMEDIA_TYPE_AUDIO, -1, -1, NULL, 0);
  if (index < 0) {
    return NULL;
  }
  AVStream* stream = (*format)->streams[index];
  if (!IsOurs(*format, stream->codecpar->codec_id)) {
    return NULL;
  }
  for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
    if ((int)i != index) {
      (*format)->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  return stream;
}

static int OpenCodec(PluginStream* s) {
  const AVCodec* decoder = avcodec_find_decoder(s->stream->codecpar->codec_id);
  s->codec = decoder != NULL ? avcodec_alloc_context3(decoder) : NULL;
  if (s->codec == NULL || avcodec_parameters_to_context(s->codec, s->stream->codecpar) < 0) {
    return 0;
  }
  s->codec->pkt_timebase = s->stream->time_base;
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  return avcodec_open2(s->codec, decoder, NULL) == 0 && s->packet != NULL && s->frame != NULL;
}

static int IsPlayable(const PluginStream* s) {
  return s->channels >= 1 && s->channels <= kMaxChannels && s->sampleRate > 0 &&
         s->sampleRate <= kMaxSampleRate;
}

static int OpenDecoding(PluginStream* s) {
  s->stream = OpenContainer(s->path, &s->format, 1);
  if (s->stream == NULL || !OpenCodec(s)) {
    return 0;
  }
  /* libavformat's Musepack SV8 seek numbers the packets it lands on from its seek table,
   * which keeps only every other packet: the times that follow are off by whole packets. */
  s->seeksFromStart = s->stream->codecpar->codec_id == AV_CODEC_ID_MUSEPACK8;
  s->channels = s->codec->ch_layout.nb_channels;
  s->sampleRate = s->codec->sample_rate;
  ChooseOutputWidth(s);
  UsableLayout(&s->codec->ch_layout, &s->outputLayout);
  s->origin = INT64_MIN;
  s->nextPosition = INT64_MIN;
  s->seekTarget = -1;
  s->delivered = 0;
  s->demuxEnded = 0;
  s->ended = 0;
  QvFifoClear(&s->fifo);
  return IsPlayable(s);
}

/* ---- Decoding ---- */

static int SetUpResampler(PluginStream* s, const AVFrame* frame) {
  AVChannelLayout layout = {0};
  UsableLayout(&frame->ch_layout, &layout);
  if (s->resampler != NULL && s->inputRate == frame->sample_rate &&
      s->inputFormat == frame->format && av_channel_layout_compare(&layout, &s->inputLayout) == 0) {
    av_channel_layout_uninit(&layout);
    return 1;
  }
  swr_free(&s->resampler);
  av_channel_layout_uninit(&s->inputLayout);
  s->inputLayout = layout;
  s->inputRate = frame->sample_rate;
  s->inputFormat = frame->format;
  return swr_alloc_set_opts2(&s->resampler, &s->outputLayout, s->outputFormat, s->sampleRate,
                             &s->inputLayout, (enum AVSampleFormat)frame->format,
                             frame->sample_rate, 0, NULL) == 0 &&
         swr_init(s->resampler) == 0;
}

/* The frame's first sample as a sample frame of the stream, counted from the stream's first
 * sample; INT64_MIN when it cannot be told. The first frame decoded fixes where the stream's
 * time starts. A frame without a timestamp follows the one before it: some containers stamp
 * only the first frame of each packet (Musepack's packets hold 64 frames). */
static int64_t FramePosition(PluginStream* s, const AVFrame* frame) {
  int64_t position = s->nextPosition;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    const int64_t at = av_rescale_q(frame->best_effort_timestamp, s->stream->time_base,
                                    (AVRational){1, s->sampleRate});
    if (s->origin == INT64_MIN) {
      s->origin = at;
    }
    position = at - s->origin;
  } else if (s->origin == INT64_MIN) {
    s->origin = 0;
    position = 0;
  }
  s->nextPosition = position == INT64_MIN ? INT64_MIN : position + frame->nb_samples;
  return position;
}

/* How many of the frame's first samples lie before the seek target. */
static int64_t SamplesToDrop(PluginStream* s, const AVFrame* frame, int64_t position) {
  if (s->seekTarget < 0) {
    return 0;
  }
  if (position == INT64_MIN || frame->sample_rate != s->sampleRate) {
    s->seekTarget = -1; /* no way to count: play from here */
    return 0;
  }
  const int64_t drop = s->seekTarget - position;
  if (drop < frame->nb_samples) {
    s->seekTarget = -1;
  }
  return drop < 0 ? 0 : drop;
}

/* Converts count samples of input (null: what the resampler still holds) to the tail of the
 * FIFO, dropping the first drop of them. */
static int Convert(PluginStream* s, const uint8_t** input, int count, int64_t drop) {
  const int room = swr_get_out_samples(s->resampler, count);
  if (room < 0 || !QvFifoReserve(&s->fifo, (size_t)room * FrameBytes(s))) {
    return 0;
  }
  uint8_t* tail = QvFifoTail(&s->fifo);
  const int made = swr_convert(s->resampler, &tail, room, input, count);
  if (made < 0) {
    return 0;
  }
  const int64_t kept = made > drop ? made - drop : 0;
  if (kept > 0 && drop > 0) {
    memmove(tail, tail + (size_t)drop * FrameBytes(s), (size_t)kept * FrameBytes(s));
  }
  s->fifo.end += (size_t)kept * FrameBytes(s);
  return 1;
}

static int TakeFrame(PluginStream* s, AVFrame* frame) {
  const int64_t drop = SamplesToDrop(s, frame, FramePosition(s, frame));
  if (drop >= frame->nb_samples) {
    return 1;
  }
  return SetUpResampler(s, frame) &&
         Convert(s, (const uint8_t**)frame->extended_data, frame->nb_samples, drop);
}

/* Every frame the decoder has ready into the FIFO; 0 on an error that ends decoding. A frame
 * the decoder cannot make is skipped, as a damaged packet is. */
static int ReceiveFrames(PluginStream* s) {
  for (;;) {
    const int result = avcodec_receive_frame(s->codec, s->frame);
    if (result == AVERROR_EOF) {
      s->ended = 1;
      return s->resampler == NULL || Convert(s, NULL, 0, 0);
    }
    if (result < 0) {
      return 1;
    }
    const int ok = TakeFrame(s, s->frame);
    av_frame_unref(s->frame);
    if (!ok) {
      return 0;
    }
  }
}

/* Reads one packet and decodes it; at the end of the data, drains the decoder. Each call
 * consumes input or ends, so a damaged or cut file reaches its end. */
static int DecodeMore(PluginStream* s) {
  if (s->demuxEnded) {
    return ReceiveFrames(s);
  }
  if (av_read_frame(s->format, s->packet) < 0) {
    s->demuxEnded = 1;
    avcodec_send_packet(s->codec, NULL);
    return ReceiveFrames(s);
  }
  if (s->packet->stream_index == s->stream->index) {
    avcodec_send_packet(s->codec, s->packet); /* a damaged packet is left out */
  }
  av_packet_unref(s->packet);
  return ReceiveFrames(s);
}

/* Whole sample frames when at least one fits, so a buffer never ends inside one. */
static size_t UsableBytes(const PluginStream* s, uint32_t capacity) {
  const size_t frameBytes = FrameBytes(s);
  return capacity >= frameBytes ? capacity - capacity % frameBytes : capacity;
}

static int32_t DecodeStream(PluginStream* s, PluginBuffer* buffer) {
  if (buffer == NULL || s == NULL || s->broken) {
    return -1;
  }
  buffer->filled = 0;
  const size_t wanted = UsableBytes(s, buffer->capacity);
  while (QvFifoCount(&s->fifo) < wanted && !s->ended) {
    if (!DecodeMore(s)) {
      return -1;
    }
  }
  const size_t taken = QvFifoTake(&s->fifo, buffer->data, wanted);
  s->delivered += (int64_t)(taken / FrameBytes(s));
  buffer->filled = (uint32_t)taken;
  return s->ended && QvFifoCount(&s->fifo) == 0 ? 1 : 0;
}

static int32_t StartStream(PluginStream* s) {
  return s != NULL && !s->broken;
}

/* Decodes up to the first sample, which fixes where the stream's time starts; true when
 * nothing went wrong. */
static int Prime(PluginStream* s) {
  while (QvFifoCount(&s->fifo) == 0 && !s->ended) {
    if (!DecodeMore(s)) {
      return 0;
    }
  }
  return 1;
}

static int Reopen(PluginStream* s) {
  ReleaseDecoding(s);
  return OpenDecoding(s) && Prime(s);
}

/* ---- Opening ---- */

static int64_t ClampToInt32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < 0 ? 0 : value;
}

static int64_t DurationMs(const PluginStream* s) {
  if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0) {
    return av_rescale(s->format->duration, kMsPerSecond, AV_TIME_BASE);
  }
  if (s->stream->duration != AV_NOPTS_VALUE && s->stream->duration > 0) {
    return av_rescale_q(s->stream->duration, s->stream->time_base, (AVRational){1, kMsPerSecond});
  }
  return 0;
}

/* libavformat times Musepack SV8 in whole audio packets, so a short file has no length and a
 * longer one is cut to whole packets; the stream header gives the length to the sample. 0 for
 * other files, and where the header cannot be read or describes another stream. */
static int64_t ExactLength(const PluginStream* s) {
  if (s->stream->codecpar->codec_id != AV_CODEC_ID_MUSEPACK8) {
    return 0;
  }
  uint8_t bytes[QV_MUSEPACK_HEADER_SEARCH_BYTES];
  FILE* file = fopen(s->path, "rb");
  if (file == NULL) {
    return 0;
  }
  const size_t size = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  QvMusepackStream header;
  if (!QvReadMusepackHeader(bytes, size, &header) || header.sampleRate != s->sampleRate ||
      header.channels != s->channels) {
    return 0;
  }
  return header.samples;
}

/* The whole file's bits over its length, as libavformat reckons the bitrate of the others. */
static int64_t FileBitrate(const PluginStream* s, int64_t samples) {
  const int64_t bytes = s->format->pb != NULL ? avio_size(s->format->pb) : -1;
  return bytes > 0 ? av_rescale(bytes, (int64_t)kBitsPerByte * s->sampleRate, samples) : 0;
}

static void FillStreamInfo(PluginStream* s, PluginStreamInfo* info) {
  const int64_t exact = ExactLength(s);
  const int64_t durationMs =
      ClampToInt32(exact > 0 ? av_rescale(exact, kMsPerSecond, s->sampleRate) : DurationMs(s));
  int64_t bitrate = exact > 0 ? FileBitrate(s, exact) : 0;
  if (bitrate <= 0) {
    bitrate = s->format->bit_rate > 0 ? s->format->bit_rate : s->codec->bit_rate;
  }
  s->totalSamples =
      exact > 0 ? exact : (int64_t)((double)durationMs * s->sampleRate * kSecondsPerMs);
  info->channels = s->channels;
  info->sampleRate = s->sampleRate;
  info->bitsPerSample = s->outputBits;
  info->bitrateKbps = (int32_t)ClampToInt32(bitrate / kBitsPerKilobit);
  info->durationMs = (int32_t)durationMs;
}

static PluginStream* OpenStream(const char16_t* path, PluginStreamInfo* info) {
  PluginStream* s = info != NULL ? calloc(1, sizeof *s) : NULL;
  if (s == NULL) {
    return NULL;
  }
  s->path = QvToUtf8(path);
  if (s->path != NULL && OpenDecoding(s) && Prime(s)) {
    FillStreamInfo(s, info);
    return s;
  }
  CloseStream(s);
  return NULL;
}

/* ---- Repositioning ---- */

/* The demuxer goes to a packet a little before the target, the decoder starts afresh and
 * the samples before the target are dropped as they are decoded. The lead in makes up for
 * containers whose packet times are coarse, and lets a lossy decoder settle before the
 * first sample that is heard. */
static int SeekToSample(PluginStream* s, int64_t sample) {
  const int64_t origin = s->origin == INT64_MIN ? 0 : s->origin;
  const int64_t leadIn = (int64_t)s->sampleRate * kSeekLeadInMs / kMsPerSecond;
  const int64_t from = sample > leadIn ? sample - leadIn : 0;
  const int64_t timestamp =
      av_rescale_q(origin + from, (AVRational){1, s->sampleRate}, s->stream->time_base);
  if (av_seek_frame(s->format, s->stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0) {
    return 0;
  }
  avcodec_flush_buffers(s->codec);
  swr_free(&s->resampler);
  QvFifoClear(&s->fifo);
  s->demuxEnded = 0;
  s->ended = 0;
  s->nextPosition = INT64_MIN;
  s->seekTarget = sample;
  s->delivered = sample;
  return 1;
}

/* After a failed seek the demuxer may be anywhere: the file is opened again and decoded
 * from its start, dropping what was delivered already. */
static void ReturnToDelivered(PluginStream* s, int64_t delivered) {
  ReleaseDecoding(s);
  if (!OpenDecoding(s)) {
    s->broken = 1;
    return;
  }
  s->seekTarget = delivered > 0 ? delivered : -1;
  s->delivered = delivered;
}

/* The start is reached by opening the file again: encoder delay and the decoder's state are
 * then exactly as at the first open. */
static void RewindStream(PluginStream* s) {
  if (s != NULL) {
    s->broken = !Reopen(s);
  }
}

static int32_t SeekStream(PluginStream* s, int32_t ms) {
  if (s == NULL || s->broken || ms < 0) {
    return -1;
  }
  /* The host turns the returned time into a frame with this same formula, so returning
   * the requested time keeps its position exactly where the decoder is. */
  const int64_t target = (int64_t)((double)s->sampleRate * ms * kSecondsPerMs);
  if (s->totalSamples > 0 && target >= s->totalSamples) {
    return -1;
  }
  const int64_t delivered = s->delivered;
  if (target == 0) {
    RewindStream(s);
    return s->broken ? -1 : 0;
  }
  if (s->seeksFromStart) {
    /* Decoded again from the start, everything before the target dropped: slower, but to
     * the sample. */
    ReturnToDelivered(s, target);
    return s->broken ? -1 : ms;
  }
  if (!SeekToSample(s, target)) {
    ReturnToDelivered(s, delivered);
    return -1;
  }
  return ms;
}

/* ---- Tags ---- */

/* The first of the names that the container or the stream carries. */
static const char* FindTag(const AVFormatContext* format, const AVStream* stream,
                           const char* const* names) {
  for (; *names != NULL; ++names) {
    const AVDictionaryEntry* entry = av_dict_get(format->metadata, *names, NULL, 0);
    if (entry == NULL) {
      entry = av_dict_get(stream->metadata, *names, NULL, 0);
    }
    if (entry != NULL && entry->value != NULL) {
      return entry->value;
    }
  }
  return NULL;
}

static void TakeText(const AVFormatContext* format, const AVStream* stream,
                     const char* const* names, char16_t* text) {
  const char* value = FindTag(format, stream, names);
  if (value != NULL) {
    QvToTagText((const uint8_t*)value, strlen(value), text);
  }
}

static void TakeNumber(const AVFormatContext* format, const AVStream* stream,
                       const char* const* names, int32_t* number) {
  const char* value = FindTag(format, stream, names);
  if (value != NULL) {
    *number = QvLeadingNumber((const uint8_t*)value, strlen(value));
  }
}

static void FillTags(const AVFormatContext* format, const AVStream* stream, TrackInfo* info) {
  static const char* const kTitle[] = {"title", NULL};
  static const char* const kArtist[] = {"artist", "album_artist", NULL};
  static const char* const kAlbum[] = {"album", NULL};
  static const char* const kComment[] = {"comment", "description", NULL};
  static const char* const kGenre[] = {"genre", NULL};
  static const char* const kYear[] = {"date", "year", NULL};
  static const char* const kTrack[] = {"track", NULL};
  TakeText(format, stream, kTitle, info->title);
  TakeText(format, stream, kArtist, info->artist);
  TakeText(format, stream, kAlbum, info->album);
  TakeText(format, stream, kComment, info->comment);
  TakeText(format, stream, kGenre, info->genre);
  TakeNumber(format, stream, kYear, &info->year);
  TakeNumber(format, stream, kTrack, &info->track);
}

/* Any file of ours counts as read, with or without tags; other files are left to whoever
 * reads them. Touches no state of the open file: it may run while decoding. */
static int32_t ReadTags(const char16_t* path, TrackInfo* info) {
  char* utf8 = QvToUtf8(path);
  AVFormatContext* format = NULL;
  const AVStream* stream = utf8 != NULL && info != NULL ? OpenContainer(utf8, &format, 0) : NULL;
  if (stream != NULL) {
    FillTags(format, stream, info);
  }
  avformat_close_input(&format);
  free(utf8);
  return stream != NULL;
}

/* ---- The table ---- */

/* Damaged files are played as far as they go; the libraries' complaints about them are of no
 * use to a listener. */
static void FirstInit(void) {
  av_log_set_level(AV_LOG_QUIET);
}

static int32_t GetExtensionCount(void) {
  return kExtensionCount;
}

static void GetExtension(int32_t index, char16_t* extension, char16_t* description) {
  const int known = index >= 0 && index < kExtensionCount;
  if (extension != NULL) {
    QvCopyUtf16(extension, known ? kExtensions[index].extension : u"");
  }
  if (description != NULL) {
    QvCopyUtf16(description, known ? kExtensions[index].description : u"");
  }
}

static const DecoderStreamTable kStreamTable = {
    .version = QV_STREAM_TABLE_VERSION,
    .OpenStream = OpenStream,
    .SeekStream = SeekStream,
    .StartStream = StartStream,
    .DecodeStream = DecodeStream,
    .RewindStream = RewindStream,
    .CloseStream = CloseStream,
};

static const QvPluginDescription kDescription = {
    .capabilities = QV_PLUGIN_CAN_DECODE | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS,
    .streams = &kStreamTable,
    .ReadTags = ReadTags,
    .GetExtensionCount = GetExtensionCount,
    .GetExtension = GetExtension,
    .FirstInit = FirstInit,
};

EXPORTED const DecoderPluginTable* mapGetDecoder(void) {
  return QvPluginTable(&kDescription);
}

EXPORTED const DecoderStreamTable* mapGetStreamDecoder(void) {
  return &kStreamTable;
}
