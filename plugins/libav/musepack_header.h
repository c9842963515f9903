/*
 * The stream header of a Musepack SV8 file, read from the file's first bytes: libavformat
 * counts this format's time in whole audio packets (73728 samples at the usual settings),
 * while the header knows the length to the sample.
 */
#ifndef QUORVANE_MUSEPACK_HEADER_H
#define QUORVANE_MUSEPACK_HEADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How much of the file's start is searched for the stream header. */
#define QV_MUSEPACK_HEADER_SEARCH_BYTES 4096

typedef struct QvMusepackStream {
  int64_t samples; /* sample frames of sound: the beginning silence is not counted */
  int32_t sampleRate;
  int32_t channels;
} QvMusepackStream;

/* 1 and the stream's figures when the first size bytes of a file hold the "MPCK" magic and a
 * sound stream header before the first audio packet (checksum right, version 8, a length of
 * at least one sample that fits the player's millisecond counts); 0 otherwise, with stream
 * untouched. Reads no byte outside bytes[0..size). */
int QvReadMusepackHeader(const uint8_t* bytes, size_t size, QvMusepackStream* stream);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_MUSEPACK_HEADER_H */
