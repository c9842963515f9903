/*
 * A decoder plug-in for the host's tests. It plays a synthesized ramp instead of a file
 * and counts every call in its FakePluginControl. Build variants (compile definitions)
 * choose its capabilities, break its table or make DecodeInto misbehave.
 */
#include <stdint.h>
#include <string.h>

#include "FakePluginControl.h"
#include "quorvane/decoder_plugin.h"

#define EXPORTED __attribute__((visibility("default")))

#ifndef FAKE_CAPABILITIES
#define FAKE_CAPABILITIES \
  (QV_PLUGIN_CAN_DECODE | QV_PLUGIN_APPLIES_EQUALIZER | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS)
#endif
#ifndef FAKE_TABLE_VERSION
#define FAKE_TABLE_VERSION QV_PLUGIN_TABLE_VERSION
#endif
#ifndef FAKE_INTERFACE_VERSION
#define FAKE_INTERFACE_VERSION QV_PLUGIN_INTERFACE_VERSION
#endif
#ifndef FAKE_NULL_RESERVED
#define FAKE_NULL_RESERVED 0
#endif
#ifndef FAKE_NULL_TABLE
#define FAKE_NULL_TABLE 0
#endif

/* What DecodeInto does: the ramp, an empty last buffer at once, or a count beyond the
 * capacity. */
#define FAKE_DECODES_RAMP 0
#define FAKE_ENDS_EMPTY 1
#define FAKE_OVERFILLS 2
#ifndef FAKE_DECODE_BEHAVIOUR
#define FAKE_DECODE_BEHAVIOUR FAKE_DECODES_RAMP
#endif

/* These defaults describe 250 ms at 8000 Hz, which is 2000 frames of 2 channels x 2 bytes, or 8000
   bytes for the whole ramp. */
enum {
  kDefaultChannels = 2,
  kDefaultRate = 8000,
  kDefaultBits = 16,
  kDefaultBitrate = 256,
  kDefaultDurationMs = 250,
  kMsPerSecond = 1000,
  kOverfillBytes = 4,
  kFakeYear = 2001,
  kFakeTrack = 3,
};

/* Fields not named here start at zero, so the overrides, the failing call and the counters are off
   until used. Opening or closing a file leaves the counters as they are; they add up for as long
   as the library stays loaded. */
static FakePluginControl control = {
    .acceptOpen = 1,
    .info = {kDefaultChannels, kDefaultRate, kDefaultBits, kDefaultBitrate, kDefaultDurationMs},
    .startResult = 1,
    .seekGranuleMs = 1,
    .acceptTags = 1,
};

/* Copied from control.info by a successful OpenFile, so a test that edits control.info later does
   not alter the stream already open. */
static PluginStreamInfo stream;
static int64_t totalFrames;
static int64_t positionFrames;

EXPORTED FakePluginControl* fakePluginControl(void) {
  return &control;
}

/* A null path is recorded as an empty one, and a long path is cut to QV_PLUGIN_TEXT_UNITS - 1
   units to leave room for the terminator. */
static void CopyPath(const char16_t* path) {
  size_t i = 0;
  for (; path != NULL && path[i] != 0 && i + 1 < QV_PLUGIN_TEXT_UNITS; ++i) {
    control.lastPath[i] = path[i];
  }
  control.lastPath[i] = 0;
}

/* Has no bound of its own: the destination must hold the whole text and its terminator. */
static void CopyText(char16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from[i] != 0; ++i) {
    to[i] = from[i];
  }
  to[i] = 0;
}

static void Init(void) {
  ++control.initCalls;
}

static void Shutdown(void) {
  ++control.shutdownCalls;
  if (control.shutdownClock != NULL) {
    /* Plug-ins given the same clock get increasing stamps, which shows their shutdown order: from
       0, the first stores 1 and the second 2. */
    control.shutdownStamp = ++*control.shutdownClock;
  }
}

static uint32_t GetCapabilities(void) {
  ++control.capabilityCalls;
  if (control.initCalls == 0) {
    ++control.capabilityCallsBeforeInit;
  }
  return FAKE_CAPABILITIES;
}

static void Unused(void) {}

static void SetEqualizer(const int32_t* settings) {
  ++control.setEqualizerCalls;
  memcpy(control.equalizer, settings, sizeof control.equalizer);
}

static int32_t GetExtensionCount(void) {
  return 1;
}

static void GetExtension(int32_t index, char16_t* extension, char16_t* description) {
  CopyText(extension, index == 0 ? u"ramp" : u"");
  CopyText(description, index == 0 ? u"Synthesized ramp" : u"");
}

static int32_t OpenFile(const char16_t* path, PluginStreamInfo* info) {
  ++control.openCalls;
  CopyPath(path);
  /* A refusal is still counted and its path recorded, but the stream, the position and the
     caller's info stay untouched. */
  if (!control.acceptOpen) {
    return 0;
  }
  stream = control.info;
  *info = stream;
  /* Widened to 64 bits before multiplying, so long durations do not overflow: 250 x 8000 / 1000 =
     2000 frames. */
  totalFrames = (int64_t)stream.durationMs * stream.sampleRate / kMsPerSecond;
  positionFrames = 0;
  return 1;
}

static int32_t SeekMs(int32_t ms) {
  ++control.seekCalls;
  /* The override leaves the position where it was. */
  if (control.seekResultOverride != 0) {
    return control.seekResultOverride;
  }
  /* With a granule of 100, a target of 130 reaches 100, which is frame 800 at 8000 Hz. The granule
     must not be zero, as it is a divisor. */
  const int32_t reached = ms - ms % control.seekGranuleMs;
  positionFrames = (int64_t)reached * stream.sampleRate / kMsPerSecond;
  return reached;
}

static int32_t StartDecoding(void) {
  ++control.startCalls;
  return control.startResult;
}

/* Sample values follow from the position alone, so data after a seek equals the same stretch of an
   unbroken run: stereo frame 800 starts at sample 1600, stored in 16 bits as 40 06 (hex). */
static void WriteRamp(uint8_t* data, int64_t frames) {
  const int bytesPerSample = stream.bitsPerSample / 8;
  int64_t sample = positionFrames * stream.channels;
  const int64_t end = (positionFrames + frames) * stream.channels;
  for (; sample < end; ++sample) {
    for (int byte = 0; byte < bytesPerSample; ++byte) {
      *data++ = (uint8_t)(sample >> (8 * byte));
    }
  }
  positionFrames += frames;
}

static int32_t DecodeRamp(PluginBuffer* buffer) {
  if (control.decodeResultOverride != 0) {
    return control.decodeResultOverride;
  }
  /* DecodeInto has already counted this call, so the first one compares as 1 and a setting of 0
     matches none. */
  if (control.decodeCalls == control.failDecodeAt) {
    return -1;
  }
  const int64_t frameBytes = (int64_t)stream.channels * (stream.bitsPerSample / 8);
  /* Fewer than 8 bits or no channels would otherwise make the division below divide by zero. */
  if (frameBytes <= 0) {
    return -1;
  }
  /* Rounds down to whole frames: 1002 bytes of 4-byte frames give 250 frames. */
  int64_t frames = buffer->capacity / frameBytes;
  if (frames > totalFrames - positionFrames) {
    frames = totalFrames - positionFrames;
  }
  WriteRamp(buffer->data, frames);
  buffer->filled = (uint32_t)(frames * frameBytes);
  /* The end is reported together with the last data, not by an extra empty call: 2000 frames into
     4096-byte buffers come as 1024 with result 0, then 976 with result 1. */
  return positionFrames >= totalFrames ? 1 : 0;
}

static int32_t DecodeInto(PluginBuffer* buffer) {
  ++control.decodeCalls;
  control.lastCapacity = buffer->capacity;
  /* Cleared first, so the paths that return early report no data. */
  buffer->filled = 0;
  switch (FAKE_DECODE_BEHAVIOUR) {
    case FAKE_ENDS_EMPTY:
      return 1;
    case FAKE_OVERFILLS:
      /* Only the count exceeds the capacity; no byte is written to the buffer. */
      buffer->filled = buffer->capacity + kOverfillBytes;
      return 0;
    default:
      return DecodeRamp(buffer);
  }
}

static void Rewind(void) {
  ++control.rewindCalls;
  positionFrames = 0;
}

static void CloseFile(void) {
  ++control.closeCalls;
  totalFrames = 0;
  positionFrames = 0;
}

/* Compares raw bytes, so any padding inside the record must be zero too. */
static int IsClear(const TrackInfo* info) {
  const uint8_t* bytes = (const uint8_t*)info;
  for (size_t i = 0; i < sizeof *info; ++i) {
    if (bytes[i] != 0) {
      return 0;
    }
  }
  return 1;
}

static int32_t ReadTags(const char16_t* path, TrackInfo* info) {
  ++control.readTagsCalls;
  CopyPath(path);
  /* Must run before the first CopyText, which would make the record non-zero. */
  control.tagsRecordWasClear = IsClear(info);
  if (!control.acceptTags) {
    CopyText(info->title, u"Refused"); /* the next plug-in must get a clear record anyway */
    return 0;
  }
  CopyText(info->title, u"Ramp");
  CopyText(info->artist, u"Fake artist");
  CopyText(info->album, u"Fake album");
  CopyText(info->comment, u"Fake comment");
  CopyText(info->genre, u"Fake genre");
  if (control.fillTitleCompletely) {
    for (size_t i = 0; i < QV_TRACK_TEXT_UNITS; ++i) {
      info->title[i] = u'x';
    }
  }
  info->year = kFakeYear;
  info->track = kFakeTrack;
  return 1;
}

static const DecoderPluginTable table = {
    .version = FAKE_TABLE_VERSION,
    .interfaceVersion = FAKE_INTERFACE_VERSION,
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
    .Reserved5 = FAKE_NULL_RESERVED ? NULL : Unused,
    .Reserved6 = Unused,
    .Reserved7 = Unused,
};

#ifdef FAKE_NO_EXPORT
/* Exported under another name, so the library loads but lacks the entry point. */
EXPORTED const DecoderPluginTable* otherGetDecoder(void) {
  return &table;
}
#else
EXPORTED const DecoderPluginTable* mapGetDecoder(void) {
  return FAKE_NULL_TABLE ? NULL : &table;
}
#endif
