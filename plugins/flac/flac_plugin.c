/*
 * FLAC decoder plug-in: decodes native FLAC files through libFLAC into 16-bit PCM (sources
 * of 16 bits or fewer) or 32-bit PCM (wider sources, exact in the top bits), seeks to the
 * exact sample and reads Vorbis comments. It knows nothing of the player but the public
 * plug-in header. Every open file keeps its state of its own (the stream table); the
 * handle-less functions of the plug-in table serve one file of their own.
 */
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "plugin_fifo.h"
#include "plugin_table.h"
#include "plugin_text.h"
#include "quorvane/decoder_plugin.h"

#define EXPORTED __attribute__((visibility("default")))

enum {
  kNarrowOutputBits = 16,
  kWideOutputBits = 32,
  kMinSourceBits = 4,
  kMaxSourceBits = 32,
  kMaxChannels = 8,
  kMsPerSecond = 1000,
  kBitsPerByte = 8,
  kSignatureBytes = 4,
};

static const int64_t kMaxInt32 = INT32_MAX;
static const double kSecondsPerMs = 0.001;

/* ---- Sample conversion ---- */

/* Sources of up to 16 bits are delivered at 16 bits, wider ones at 32: never narrower than
 * the source, so nothing is lost here (the player dithers where its output needs fewer). */
static unsigned OutputBitsFor(unsigned sourceBits) {
  return sourceBits <= kNarrowOutputBits ? kNarrowOutputBits : kWideOutputBits;
}

/* Moves a sample of any width up to the top bits of outputBits (a shift of the unsigned bit
 * pattern, so no shift sees a negative number) and appends it little-endian. */
static uint8_t* PutSample(uint8_t* out, FLAC__int32 sample, unsigned bits, unsigned outputBits) {
  const uint32_t value = (uint32_t)sample << (outputBits - bits);
  for (unsigned shift = 0; shift < outputBits; shift += kBitsPerByte) {
    *out++ = (uint8_t)(value >> shift);
  }
  return out;
}

/* ---- The open file ---- */

struct PluginStream {
  FLAC__StreamDecoder* decoder;
  unsigned channels;
  unsigned bitsPerSample;
  unsigned outputBits;
  unsigned sampleRate;
  uint64_t totalSamples;
  int gotStreamInfo;
  int writeFailed;
  int ended;
  int broken; /* a failed reposition left no known place to go on from */
  uint64_t deliveredBytes;
  QvFifo fifo;
};

static size_t FrameBytes(const PluginStream* s) {
  return (size_t)s->channels * (s->outputBits / kBitsPerByte);
}

static FLAC__StreamDecoderWriteStatus OnFrame(const FLAC__StreamDecoder* decoder,
                                              const FLAC__Frame* frame,
                                              const FLAC__int32* const buffer[], void* clientData) {
  (void)decoder;
  PluginStream* s = clientData;
  /* A frame whose layout differs from STREAMINFO cannot be placed in the output. */
  if (frame->header.channels != s->channels || frame->header.bits_per_sample != s->bitsPerSample ||
      !QvFifoReserve(&s->fifo, (size_t)frame->header.blocksize * FrameBytes(s))) {
    s->writeFailed = 1;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  uint8_t* out = s->fifo.bytes + s->fifo.end;
  for (unsigned i = 0; i < frame->header.blocksize; ++i) {
    for (unsigned channel = 0; channel < s->channels; ++channel) {
      out = PutSample(out, buffer[channel][i], s->bitsPerSample, s->outputBits);
    }
  }
  s->fifo.end = (size_t)(out - s->fifo.bytes);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void OnMetadata(const FLAC__StreamDecoder* decoder, const FLAC__StreamMetadata* metadata,
                       void* clientData) {
  (void)decoder;
  PluginStream* s = clientData;
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
    s->channels = metadata->data.stream_info.channels;
    s->bitsPerSample = metadata->data.stream_info.bits_per_sample;
    s->outputBits = OutputBitsFor(s->bitsPerSample);
    s->sampleRate = metadata->data.stream_info.sample_rate;
    s->totalSamples = metadata->data.stream_info.total_samples;
    s->gotStreamInfo = 1;
  }
}

/* libFLAC skips a damaged frame and looks for the next one on its own. */
static void OnError(const FLAC__StreamDecoder* decoder, FLAC__StreamDecoderErrorStatus status,
                    void* clientData) {
  (void)decoder;
  (void)status;
  (void)clientData;
}

/* Native FLAC starts with "fLaC", possibly behind an ID3v2 tag. Checked first, so other
 * files are refused without libFLAC hunting through them for a frame sync. */
static int HasFlacSignature(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    return 0;
  }
  char signature[kSignatureBytes] = {0};
  const size_t got = fread(signature, 1, sizeof signature, file);
  fclose(file);
  return got == sizeof signature &&
         (memcmp(signature, "fLaC", kSignatureBytes) == 0 || memcmp(signature, "ID3", 3) == 0);
}

static int IsSupportedStream(const PluginStream* s) {
  return s->gotStreamInfo && s->channels >= 1 && s->channels <= kMaxChannels && s->sampleRate > 0 &&
         s->bitsPerSample >= kMinSourceBits && s->bitsPerSample <= kMaxSourceBits;
}

static int64_t FileSize(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 ? (int64_t)status.st_size : 0;
}

static void FillStreamInfo(const PluginStream* s, const char* path, PluginStreamInfo* info) {
  int64_t durationMs = (int64_t)(s->totalSamples * kMsPerSecond / s->sampleRate);
  if (durationMs > kMaxInt32) {
    durationMs = kMaxInt32;
  }
  /* Bits per millisecond are kilobits per second. */
  int64_t bitrate = durationMs > 0 ? FileSize(path) * kBitsPerByte / durationMs : 0;
  if (bitrate > kMaxInt32) {
    bitrate = kMaxInt32;
  }
  info->channels = (int32_t)s->channels;
  info->sampleRate = (int32_t)s->sampleRate;
  info->bitsPerSample = (int32_t)s->outputBits;
  info->bitrateKbps = (int32_t)bitrate;
  info->durationMs = (int32_t)durationMs;
}

static void CloseStream(PluginStream* s) {
  if (s == NULL) {
    return;
  }
  if (s->decoder != NULL) {
    FLAC__stream_decoder_delete(s->decoder);
  }
  QvFifoFree(&s->fifo);
  free(s);
}

static int StartDecoder(PluginStream* s, const char* path) {
  s->decoder = FLAC__stream_decoder_new();
  return s->decoder != NULL &&
         FLAC__stream_decoder_init_file(s->decoder, path, OnFrame, OnMetadata, OnError, s) ==
             FLAC__STREAM_DECODER_INIT_STATUS_OK &&
         FLAC__stream_decoder_process_until_end_of_metadata(s->decoder) && IsSupportedStream(s);
}

static PluginStream* OpenStream(const char16_t* path, PluginStreamInfo* info) {
  char* utf8 = QvToUtf8(path);
  PluginStream* s = utf8 != NULL && info != NULL ? calloc(1, sizeof *s) : NULL;
  if (s != NULL && HasFlacSignature(utf8) && StartDecoder(s, utf8)) {
    FillStreamInfo(s, utf8, info);
  } else {
    CloseStream(s);
    s = NULL;
  }
  free(utf8);
  return s;
}

/* ---- Decoding and repositioning ---- */

static int IsWorkingState(FLAC__StreamDecoderState state) {
  return state == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA ||
         state == FLAC__STREAM_DECODER_READ_METADATA ||
         state == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC ||
         state == FLAC__STREAM_DECODER_READ_FRAME;
}

/* One more frame into the FIFO; 0 on an error. Each call consumes input, so a damaged or
 * cut file reaches its end. */
static int DecodeNextFrame(PluginStream* s) {
  const FLAC__bool ok = FLAC__stream_decoder_process_single(s->decoder);
  const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(s->decoder);
  if (state == FLAC__STREAM_DECODER_END_OF_STREAM) {
    s->ended = 1;
    return 1;
  }
  return ok && !s->writeFailed && IsWorkingState(state);
}

/* Whole frames when at least one fits, so a buffer never ends inside a frame. */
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
    if (!DecodeNextFrame(s)) {
      return -1;
    }
  }
  const size_t taken = QvFifoTake(&s->fifo, buffer->data, wanted);
  s->deliveredBytes += taken;
  buffer->filled = (uint32_t)taken;
  return s->ended && QvFifoCount(&s->fifo) == 0 ? 1 : 0;
}

static int32_t StartStream(PluginStream* s) {
  return s != NULL && !s->broken;
}

/* libFLAC delivers the frame holding the target from the target on, straight into the
 * emptied FIFO. */
static int SeekToSample(PluginStream* s, uint64_t sample) {
  QvFifoClear(&s->fifo);
  s->ended = 0;
  s->writeFailed = 0;
  if (!FLAC__stream_decoder_seek_absolute(s->decoder, sample)) {
    return 0;
  }
  s->deliveredBytes = sample * FrameBytes(s);
  return 1;
}

/* After a failed seek the decoder must be flushed; playback goes on where it was. */
static void ReturnToDelivered(PluginStream* s, uint64_t deliveredBytes) {
  FLAC__stream_decoder_flush(s->decoder);
  if (!SeekToSample(s, deliveredBytes / FrameBytes(s))) {
    s->broken = 1;
  }
}

static int32_t SeekStream(PluginStream* s, int32_t ms) {
  if (s == NULL || s->broken || ms < 0) {
    return -1;
  }
  /* The host turns the returned time into a frame with this same formula, so returning
   * the requested time keeps its position exactly where the decoder is. */
  const uint64_t target = (uint64_t)((double)s->sampleRate * ms * kSecondsPerMs);
  if (s->totalSamples > 0 && target >= s->totalSamples) {
    return -1;
  }
  const uint64_t deliveredBytes = s->deliveredBytes;
  if (!SeekToSample(s, target)) {
    ReturnToDelivered(s, deliveredBytes);
    return -1;
  }
  return ms;
}

static void RewindStream(PluginStream* s) {
  if (s == NULL || SeekToSample(s, 0)) {
    return;
  }
  /* A reset reads the file again from its start. */
  FLAC__stream_decoder_flush(s->decoder);
  s->broken = !FLAC__stream_decoder_reset(s->decoder);
  s->deliveredBytes = 0;
  QvFifoClear(&s->fifo);
}

/* ---- Tags ---- */

/* entry is "NAME=value"; true when NAME is name, whatever its case. */
static int IsField(const FLAC__StreamMetadata_VorbisComment_Entry* entry, const char* name,
                   const uint8_t** value, size_t* valueLength) {
  const size_t nameLength = strlen(name);
  if (entry->length <= nameLength || entry->entry[nameLength] != '=') {
    return 0;
  }
  for (size_t i = 0; i < nameLength; ++i) {
    uint8_t unit = entry->entry[i];
    if (unit >= 'a' && unit <= 'z') {
      unit = (uint8_t)(unit - 'a' + 'A');
    }
    if (unit != (uint8_t)name[i]) {
      return 0;
    }
  }
  *value = entry->entry + nameLength + 1;
  *valueLength = entry->length - nameLength - 1;
  return 1;
}

/* Stores the value into text unless an earlier comment filled it already. */
static void TakeText(const FLAC__StreamMetadata_VorbisComment_Entry* entry, const char* name,
                     char16_t* text, int* taken) {
  const uint8_t* value = NULL;
  size_t length = 0;
  if (!*taken && IsField(entry, name, &value, &length)) {
    QvToTagText(value, length, text);
    *taken = 1;
  }
}

static void TakeNumber(const FLAC__StreamMetadata_VorbisComment_Entry* entry, const char* name,
                       int32_t* number, int* taken) {
  const uint8_t* value = NULL;
  size_t length = 0;
  if (!*taken && IsField(entry, name, &value, &length)) {
    *number = QvLeadingNumber(value, length);
    *taken = 1;
  }
}

/* The first comment of each name counts; COMMENT and DESCRIPTION share one field. */
static void FillTags(const FLAC__StreamMetadata* tags, TrackInfo* info) {
  int title = 0, artist = 0, album = 0, comment = 0, genre = 0, year = 0, track = 0;
  const FLAC__StreamMetadata_VorbisComment* comments = &tags->data.vorbis_comment;
  for (FLAC__uint32 i = 0; i < comments->num_comments; ++i) {
    const FLAC__StreamMetadata_VorbisComment_Entry* entry = &comments->comments[i];
    TakeText(entry, "TITLE", info->title, &title);
    TakeText(entry, "ARTIST", info->artist, &artist);
    TakeText(entry, "ALBUM", info->album, &album);
    TakeText(entry, "COMMENT", info->comment, &comment);
    TakeText(entry, "DESCRIPTION", info->comment, &comment);
    TakeText(entry, "GENRE", info->genre, &genre);
    TakeNumber(entry, "DATE", &info->year, &year);
    TakeNumber(entry, "TRACKNUMBER", &info->track, &track);
  }
}

/* Any FLAC file counts as read, with or without comments; other files are left to
 * whoever reads them. Touches no state of the open file: it may run while decoding. */
static int32_t ReadTags(const char16_t* path, TrackInfo* info) {
  char* utf8 = QvToUtf8(path);
  FLAC__StreamMetadata streamInfo;
  const int isFlac = utf8 != NULL && info != NULL && HasFlacSignature(utf8) &&
                     FLAC__metadata_get_streaminfo(utf8, &streamInfo);
  FLAC__StreamMetadata* tags = NULL;
  if (isFlac && FLAC__metadata_get_tags(utf8, &tags)) {
    FillTags(tags, info);
    FLAC__metadata_object_delete(tags);
  }
  free(utf8);
  return isFlac;
}

/* ---- The table ---- */

static int32_t GetExtensionCount(void) {
  return 1;
}

static void GetExtension(int32_t index, char16_t* extension, char16_t* description) {
  if (extension != NULL) {
    QvCopyUtf16(extension, index == 0 ? u"flac" : u"");
  }
  if (description != NULL) {
    QvCopyUtf16(description, index == 0 ? u"FLAC audio" : u"");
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
    .FirstInit = NULL,
};

EXPORTED const DecoderPluginTable* mapGetDecoder(void) {
  return QvPluginTable(&kDescription);
}

EXPORTED const DecoderStreamTable* mapGetStreamDecoder(void) {
  return &kStreamTable;
}
