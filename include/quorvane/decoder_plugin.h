/*
 * Quorvane decoder plug-in interface.
 *
 * A decoder plug-in is a shared object placed in the "plugins" folder next to the player.
 * It exports one function with C linkage,
 *
 *     const DecoderPluginTable* mapGetDecoder(void);
 *
 * which returns a table that stays valid until the library is unloaded. The player accepts
 * the table only when `version` is QV_PLUGIN_TABLE_VERSION, `interfaceVersion` is
 * QV_PLUGIN_INTERFACE_VERSION and every function pointer, reserved ones included, is set.
 * It then calls Init, then GetCapabilities once; Shutdown is called before unloading.
 *
 * Several files at once: the player may run more than one engine (the playing one, and a
 * short-lived one that measures a song's length). The table's decoding functions have no
 * handle, so a plug-in that can keep a state per open file also exports
 *
 *     const DecoderStreamTable* mapGetStreamDecoder(void);
 *
 * and the player then opens, decodes, seeks, rewinds and closes through that table, each
 * file with a handle of its own; the table's OpenFile ... CloseFile are left to players that
 * do not know it. Init and Shutdown are called once by each engine that loads the plug-in.
 *
 * Texts are UTF-16 (char16_t), zero-terminated. This header is plain C (C11) and C++.
 * A file path may name a file whose name is not valid UTF-8: each such byte arrives as the
 * lone surrogate U+DC00 + byte (U+DC80..U+DCFF); turn it back into that byte when the path
 * is handed to the file system.
 */
#ifndef QUORVANE_DECODER_PLUGIN_H
#define QUORVANE_DECODER_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define QV_PLUGIN_TABLE_VERSION 257u /* 0x101 */
#define QV_PLUGIN_INTERFACE_VERSION 2u
#define QV_PLUGIN_EXPORT_NAME "mapGetDecoder"

/* Capability flags returned by GetCapabilities. */
#define QV_PLUGIN_CAN_DECODE 0x01u        /* OpenFile ... CloseFile are used */
#define QV_PLUGIN_APPLIES_EQUALIZER 0x04u /* SetEqualizer is called; no preamp on output */
#define QV_PLUGIN_CAN_SEEK 0x08u          /* SeekMs is used */
#define QV_PLUGIN_READS_TAGS 0x10u        /* ReadTags is used */

/* Sizes of the text buffers the host hands over. */
#define QV_PLUGIN_TEXT_UNITS 260
#define QV_TRACK_TEXT_UNITS 255

/* Filled by OpenFile. */
typedef struct PluginStreamInfo {
  int32_t channels;
  int32_t sampleRate;    /* Hz */
  int32_t bitsPerSample; /* of the PCM delivered: 8, 16 or 32 (see PluginBuffer) */
  int32_t bitrateKbps;
  int32_t durationMs;
} PluginStreamInfo;

/* One output buffer: the plug-in writes interleaved little-endian PCM of the stream's format
 * to data, at most capacity bytes, and stores the byte count in filled. The host takes
 * 8-bit unsigned samples (silence 128), 16-bit signed ones, and 32-bit signed ones for
 * sources wider than 16 bits: a 24-bit sample goes in the top 24 bits, a floating-point one
 * is scaled to full scale. Deliver wide sources at 32 bits rather than cutting them to 16:
 * where the output device takes only 16 bits, the host dithers them. Other widths are
 * refused at open. */
typedef struct PluginBuffer {
  uint8_t* data;
  uint32_t capacity;
  uint32_t filled;
} PluginBuffer;

/* Tags of one file, 2560 bytes. The host clears it before ReadTags. */
typedef struct TrackInfo {
  char16_t title[QV_TRACK_TEXT_UNITS]; /* at most 254 characters and a terminating zero */
  char16_t artist[QV_TRACK_TEXT_UNITS];
  char16_t album[QV_TRACK_TEXT_UNITS];
  char16_t comment[QV_TRACK_TEXT_UNITS];
  char16_t genre[QV_TRACK_TEXT_UNITS];
  uint16_t reserved; /* zero */
  int32_t year;
  int32_t track;
} TrackInfo;

typedef struct DecoderPluginTable {
  uint32_t version;          /* QV_PLUGIN_TABLE_VERSION */
  uint32_t interfaceVersion; /* QV_PLUGIN_INTERFACE_VERSION */
  uint32_t reserved0;
  void (*Init)(void);
  void (*Shutdown)(void);
  uint32_t (*GetCapabilities)(void);
  void (*Reserved1)(void);
  /* Twelve values: enabled, preamp, ten band levels; 31 is neutral, 0 boosts, 63 cuts. */
  void (*SetEqualizer)(const int32_t* settings);
  void (*Reserved2)(void);
  int32_t (*GetExtensionCount)(void);
  /* Extension number index without the dot (at most 5 characters) and a description, into
   * buffers of QV_PLUGIN_TEXT_UNITS units. */
  void (*GetExtension)(int32_t index, char16_t* extension, char16_t* description);
  void (*Reserved3)(void);
  /* Non-zero: the file is open and info is filled. */
  int32_t (*OpenFile)(const char16_t* path, PluginStreamInfo* info);
  /* The position reached in ms, or -1. */
  int32_t (*SeekMs)(int32_t ms);
  /* 0 refuses; called whenever decoding (re)starts. */
  int32_t (*StartDecoding)(void);
  /* 0 more follows, 1 this was the last buffer, -1 error. */
  int32_t (*DecodeInto)(PluginBuffer* buffer);
  void (*Rewind)(void);
  void (*CloseFile)(void);
  void (*Reserved4)(void);
  /* Non-zero: the tags were read into info. */
  int32_t (*ReadTags)(const char16_t* path, TrackInfo* info);
  void (*Reserved5)(void);
  void (*Reserved6)(void);
  void (*Reserved7)(void);
} DecoderPluginTable;

typedef const DecoderPluginTable* (*GetDecoderFunction)(void);

#define QV_STREAM_TABLE_VERSION 1u
#define QV_STREAM_EXPORT_NAME "mapGetStreamDecoder"

/* One open file of a plug-in; what it holds is the plug-in's own. */
typedef struct PluginStream PluginStream;

/* The decoding functions of the table, with a handle per open file. Each does what the
 * table's function of the same role does, for the one file. Functions of different handles
 * may run at the same time on different threads. */
typedef struct DecoderStreamTable {
  uint32_t version; /* QV_STREAM_TABLE_VERSION */
  /* The open file, or null when the plug-in refuses it. */
  PluginStream* (*OpenStream)(const char16_t* path, PluginStreamInfo* info);
  int32_t (*SeekStream)(PluginStream* stream, int32_t ms);
  int32_t (*StartStream)(PluginStream* stream);
  int32_t (*DecodeStream)(PluginStream* stream, PluginBuffer* buffer);
  void (*RewindStream)(PluginStream* stream);
  /* Releases everything of the file; the handle is gone afterwards. */
  void (*CloseStream)(PluginStream* stream);
} DecoderStreamTable;

typedef const DecoderStreamTable* (*GetStreamDecoderFunction)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_DECODER_PLUGIN_H */
