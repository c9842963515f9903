/*
 * FLAC decoder plug-in: decodes native FLAC files through libFLAC into 16-bit PCM, seeks to
 * the exact sample and reads Vorbis comments. It knows nothing of the player but the public
 * plug-in header. Every open file keeps its state of its own (the stream table); the
 * handle-less functions of the plug-in table serve one file of their own.
 */
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "quorvane/decoder_plugin.h"

#define EXPORTED __attribute__((visibility("default")))

enum {
  kOutputBits = 16,
  kOutputBytesPerSample = 2,
  kMinSourceBits = 4,
  kMaxSourceBits = 32,
  kMaxChannels = 8,
  kMsPerSecond = 1000,
  kBitsPerByte = 8,
  kSignatureBytes = 4,
  kMinFifoBytes = 65536,
  kMaxNumberDigits = 9, /* fits an int32 */
  kTagTextUnits = QV_TRACK_TEXT_UNITS - 1,
};

static const uint32_t kCapabilities =
    QV_PLUGIN_CAN_DECODE | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS;
static const int64_t kMaxInt32 = INT32_MAX;
static const double kSecondsPerMs = 0.001;
static const char16_t kReplacement = 0xFFFD;
static const uint32_t kFirstKeptByte = 0xDC80;
static const uint32_t kLastKeptByte = 0xDCFF;

/* ---- Text ---- */

static size_t Utf16Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

static int IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

static int IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

static char* PutUtf8(char* out, uint32_t code) {
  if (code < 0x80) {
    *out++ = (char)code;
  } else if (code < 0x800) {
    *out++ = (char)(0xC0 | (code >> 6));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = (char)(0xE0 | (code >> 12));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else {
    *out++ = (char)(0xF0 | (code >> 18));
    *out++ = (char)(0x80 | ((code >> 12) & 0x3F));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  }
  return out;
}

/* The file system takes UTF-8. A lone U+DC80..U+DCFF is a byte of a file name that is not
 * valid UTF-8 and becomes that byte again; any other lone surrogate becomes U+FFFD. Free the
 * result. */
static char* ToUtf8(const char16_t* text) {
  if (text == NULL) {
    return NULL;
  }
  const size_t length = Utf16Length(text);
  /* One unit gives at most three bytes; a pair gives four. */
  char* result = malloc(length * 3 + 1);
  if (result == NULL) {
    return NULL;
  }
  char* out = result;
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = text[i];
    if (IsHighSurrogate(code) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= kFirstKeptByte && code <= kLastKeptByte) {
      *out++ = (char)(code - 0xDC00u);
      continue;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      code = kReplacement;
    }
    out = PutUtf8(out, code);
  }
  *out = 0;
  return result;
}

/* Decodes one UTF-8 sequence at text (count bytes left); stores the code point and returns
 * the bytes it took. A malformed sequence is one byte of U+FFFD. */
static size_t NextCodePoint(const uint8_t* text, size_t count, uint32_t* code) {
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  const uint8_t lead = text[0];
  size_t extra = 0;
  uint32_t value = lead;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07u;
  } else {
    *code = kReplacement;
    return 1;
  }
  if (extra >= count) {
    *code = kReplacement;
    return 1;
  }
  for (size_t i = 1; i <= extra; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      *code = kReplacement;
      return 1;
    }
    value = (value << 6) | (text[i] & 0x3Fu);
  }
  /* Overlong forms, surrogates and values beyond Unicode are not characters. */
  if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *code = kReplacement;
    return 1;
  }
  *code = value;
  return extra + 1;
}

/* UTF-8 into a tag text of the track record, cut to what fits without splitting a pair. */
static void ToTagText(const uint8_t* text, size_t count, char16_t* out) {
  size_t units = 0;
  while (count > 0) {
    uint32_t code = 0;
    const size_t taken = NextCodePoint(text, count, &code);
    const size_t needed = code >= 0x10000 ? 2 : 1;
    if (units + needed > kTagTextUnits) {
      break;
    }
    if (needed == 2) {
      out[units++] = (char16_t)(0xD800 + ((code - 0x10000) >> 10));
      out[units++] = (char16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[units++] = (char16_t)code;
    }
    text += taken;
    count -= taken;
  }
  out[units] = 0;
}

static int32_t LeadingNumber(const uint8_t* text, size_t count) {
  int32_t value = 0;
  for (size_t i = 0; i < count && i < kMaxNumberDigits && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

static void CopyUtf16(char16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from[i] != 0; ++i) {
    to[i] = from[i];
  }
  to[i] = 0;
}

/* ---- Sample conversion ---- */

/* Rounds a sample of any width to 16 bits: narrower ones are widened, wider ones rounded
 * half up with saturation. Worked on offset (non-negative) values, so no shift sees a
 * negative number. */
static int16_t To16Bits(FLAC__int32 sample, unsigned bits) {
  if (bits == kOutputBits) {
    return (int16_t)sample;
  }
  if (bits < kOutputBits) {
    return (int16_t)(sample * (1 << (kOutputBits - bits)));
  }
  const unsigned shift = bits - kOutputBits;
  const uint64_t offset = (uint64_t)((int64_t)sample + ((int64_t)1 << (bits - 1)));
  const uint64_t rounded = (offset + ((uint64_t)1 << (shift - 1))) >> shift;
  const int64_t value = (int64_t)rounded - INT16_MAX - 1;
  return (int16_t)(value > INT16_MAX ? INT16_MAX : value);
}

/* ---- The open file ---- */

/* Decoded bytes that did not fit the last buffer wait here for the next one. */
typedef struct Fifo {
  uint8_t* bytes;
  size_t start;
  size_t end;
  size_t size;
} Fifo;

struct PluginStream {
  FLAC__StreamDecoder* decoder;
  unsigned channels;
  unsigned bitsPerSample;
  unsigned sampleRate;
  uint64_t totalSamples;
  int gotStreamInfo;
  int writeFailed;
  int ended;
  int broken; /* a failed reposition left no known place to go on from */
  uint64_t deliveredBytes;
  Fifo fifo;
};

static size_t FifoCount(const PluginStream* s) {
  return s->fifo.end - s->fifo.start;
}

static void FifoClear(PluginStream* s) {
  s->fifo.start = 0;
  s->fifo.end = 0;
}

static int FifoReserve(PluginStream* s, size_t count) {
  Fifo* fifo = &s->fifo;
  if (fifo->end + count <= fifo->size) {
    return 1;
  }
  if (fifo->start > 0) {
    memmove(fifo->bytes, fifo->bytes + fifo->start, fifo->end - fifo->start);
    fifo->end -= fifo->start;
    fifo->start = 0;
  }
  if (fifo->end + count <= fifo->size) {
    return 1;
  }
  size_t size = fifo->size < kMinFifoBytes ? kMinFifoBytes : fifo->size;
  while (size < fifo->end + count) {
    size *= 2;
  }
  uint8_t* bytes = realloc(fifo->bytes, size);
  if (bytes == NULL) {
    return 0;
  }
  fifo->bytes = bytes;
  fifo->size = size;
  return 1;
}

static size_t FifoTake(PluginStream* s, uint8_t* to, size_t count) {
  const size_t available = FifoCount(s);
  if (count > available) {
    count = available;
  }
  if (count == 0) {
    return 0;
  }
  memcpy(to, s->fifo.bytes + s->fifo.start, count);
  s->fifo.start += count;
  if (s->fifo.start == s->fifo.end) {
    FifoClear(s);
  }
  return count;
}

static size_t FrameBytes(const PluginStream* s) {
  return (size_t)s->channels * kOutputBytesPerSample;
}

static FLAC__StreamDecoderWriteStatus OnFrame(const FLAC__StreamDecoder* decoder,
                                              const FLAC__Frame* frame,
                                              const FLAC__int32* const buffer[], void* clientData) {
  (void)decoder;
  PluginStream* s = clientData;
  /* A frame whose layout differs from STREAMINFO cannot be placed in the output. */
  if (frame->header.channels != s->channels || frame->header.bits_per_sample != s->bitsPerSample ||
      !FifoReserve(s, (size_t)frame->header.blocksize * FrameBytes(s))) {
    s->writeFailed = 1;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  uint8_t* out = s->fifo.bytes + s->fifo.end;
  for (unsigned i = 0; i < frame->header.blocksize; ++i) {
    for (unsigned channel = 0; channel < s->channels; ++channel) {
      const uint16_t sample = (uint16_t)To16Bits(buffer[channel][i], s->bitsPerSample);
      *out++ = (uint8_t)(sample & 0xFF);
      *out++ = (uint8_t)(sample >> kBitsPerByte);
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
  info->bitsPerSample = kOutputBits;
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
  free(s->fifo.bytes);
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
  char* utf8 = ToUtf8(path);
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
  while (FifoCount(s) < wanted && !s->ended) {
    if (!DecodeNextFrame(s)) {
      return -1;
    }
  }
  const size_t taken = FifoTake(s, buffer->data, wanted);
  s->deliveredBytes += taken;
  buffer->filled = (uint32_t)taken;
  return s->ended && FifoCount(s) == 0 ? 1 : 0;
}

static int32_t StartStream(PluginStream* s) {
  return s != NULL && !s->broken;
}

/* libFLAC delivers the frame holding the target from the target on, straight into the
 * emptied FIFO. */
static int SeekToSample(PluginStream* s, uint64_t sample) {
  FifoClear(s);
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
  FifoClear(s);
}

/* ---- The handle-less functions: one file of their own ---- */

static PluginStream* legacy;

static void CloseFile(void) {
  CloseStream(legacy);
  legacy = NULL;
}

static int32_t OpenFile(const char16_t* path, PluginStreamInfo* info) {
  CloseFile();
  legacy = OpenStream(path, info);
  return legacy != NULL;
}

static int32_t SeekMs(int32_t ms) {
  return SeekStream(legacy, ms);
}

static int32_t StartDecoding(void) {
  return StartStream(legacy);
}

static int32_t DecodeInto(PluginBuffer* buffer) {
  return DecodeStream(legacy, buffer);
}

static void Rewind(void) {
  RewindStream(legacy);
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
    ToTagText(value, length, text);
    *taken = 1;
  }
}

static void TakeNumber(const FLAC__StreamMetadata_VorbisComment_Entry* entry, const char* name,
                       int32_t* number, int* taken) {
  const uint8_t* value = NULL;
  size_t length = 0;
  if (!*taken && IsField(entry, name, &value, &length)) {
    *number = LeadingNumber(value, length);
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
  char* utf8 = ToUtf8(path);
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

/* Every engine that loads the plug-in initialises it and shuts it down; the file of the
 * handle-less functions is closed when the last one is gone. */
static atomic_int users;

static void Init(void) {
  atomic_fetch_add(&users, 1);
}

static void Shutdown(void) {
  if (atomic_fetch_sub(&users, 1) == 1) {
    CloseFile();
  }
}

static uint32_t GetCapabilities(void) {
  return kCapabilities;
}

static void Unused(void) {}

static void SetEqualizer(const int32_t* settings) {
  (void)settings; /* not advertised: the host's preamp applies */
}

static int32_t GetExtensionCount(void) {
  return 1;
}

static void GetExtension(int32_t index, char16_t* extension, char16_t* description) {
  if (extension != NULL) {
    CopyUtf16(extension, index == 0 ? u"flac" : u"");
  }
  if (description != NULL) {
    CopyUtf16(description, index == 0 ? u"FLAC audio" : u"");
  }
}

static const DecoderPluginTable kTable = {
    .version = QV_PLUGIN_TABLE_VERSION,
    .interfaceVersion = QV_PLUGIN_INTERFACE_VERSION,
    .Init = Init,
    .Shutdown = Shutdown,
    .GetCapabilities = GetCapabilities,
    .Reserved1 = Unused,
    .SetEqualizer = SetEqualizer,
    .Reserved2 = Unused,
    .GetExtensionCount = GetExtensionCount,
    .GetExtension = GetExtension,
    .Reserved3 = Unused,
    .OpenFile = OpenFile,
    .SeekMs = SeekMs,
    .StartDecoding = StartDecoding,
    .DecodeInto = DecodeInto,
    .Rewind = Rewind,
    .CloseFile = CloseFile,
    .Reserved4 = Unused,
    .ReadTags = ReadTags,
    .Reserved5 = Unused,
    .Reserved6 = Unused,
    .Reserved7 = Unused,
};

static const DecoderStreamTable kStreamTable = {
    .version = QV_STREAM_TABLE_VERSION,
    .OpenStream = OpenStream,
    .SeekStream = SeekStream,
    .StartStream = StartStream,
    .DecodeStream = DecodeStream,
    .RewindStream = RewindStream,
    .CloseStream = CloseStream,
};

EXPORTED const DecoderPluginTable* mapGetDecoder(void) {
  return &kTable;
}

EXPORTED const DecoderStreamTable* mapGetStreamDecoder(void) {
  return &kStreamTable;
}
