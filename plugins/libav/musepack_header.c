#include "musepack_header.h"

#include <string.h>
#include <zlib.h>

enum {
  kMagicBytes = 4,
  kKeyBytes = 2,
  kChecksumBytes = 4,
  kStreamVersion = 8,
  /* A number is at most eight bytes of seven bits: 56 bits, far above any real count. */
  kMaxNumberBytes = 8,
  kNumberBitsPerByte = 7,
  kMoreBytesFollow = 0x80,
  kNumberBits = 0x7F,
  kRateShift = 5,
  kChannelShift = 4,
  kMsPerSecond = 1000,
};

static const uint8_t kMagic[kMagicBytes] = {'M', 'P', 'C', 'K'};
static const uint8_t kStreamHeaderKey[kKeyBytes] = {'S', 'H'};
static const uint8_t kAudioPacketKey[kKeyBytes] = {'A', 'P'};

/* The rates the header's three-bit index stands for; 4 to 7 are not used. */
static const int32_t kSampleRates[] = {44100, 48000, 37800, 32000};

/* The bytes from at up to end, read from the front. */
typedef struct Reader {
  const uint8_t* at;
  const uint8_t* end;
} Reader;

static size_t Left(const Reader* reader) {
  return (size_t)(reader->end - reader->at);
}

/* A number of seven bits a byte, the high bit set on every byte but the last; 0 when it
 * runs past the end or is longer than a count can be. */
static int ReadNumber(Reader* reader, uint64_t* number, size_t* length) {
  uint64_t value = 0;
  for (size_t i = 0; i < kMaxNumberBytes && i < Left(reader); ++i) {
    const uint8_t byte = reader->at[i];
    value = (value << kNumberBitsPerByte) | (byte & kNumberBits);
    if ((byte & kMoreBytesFollow) == 0) {
      reader->at += i + 1;
      *number = value;
      if (length != NULL) {
        *length = i + 1;
      }
      return 1;
    }
  }
  return 0;
}

static uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 |
         (uint32_t)bytes[3];
}

/* The payload of a stream header: its checksum over the rest, the version, the sample count
 * and the beginning silence, then the rate and channel bytes. */
static int ReadStreamHeader(Reader payload, QvMusepackStream* stream) {
  if (Left(&payload) < kChecksumBytes) {
    return 0;
  }
  const uint32_t checksum = ReadBigEndian32(payload.at);
  payload.at += kChecksumBytes;
  if (crc32(0L, payload.at, (uInt)Left(&payload)) != checksum) {
    return 0;
  }
  uint64_t samples = 0;
  uint64_t silence = 0;
  if (Left(&payload) < 1 || *payload.at++ != kStreamVersion ||
      !ReadNumber(&payload, &samples, NULL) || !ReadNumber(&payload, &silence, NULL) ||
      Left(&payload) < 2 || silence >= samples) {
    return 0;
  }
  const int rateIndex = payload.at[0] >> kRateShift;
  const int32_t channels = (payload.at[1] >> kChannelShift) + 1;
  if (rateIndex >= (int)(sizeof kSampleRates / sizeof kSampleRates[0])) {
    return 0;
  }
  const uint64_t length = samples - silence;
  const int32_t rate = kSampleRates[rateIndex];
  /* Longer than the player's millisecond counts reach: a damaged count, not a song. */
  if (length / (uint64_t)rate > (uint64_t)INT32_MAX / kMsPerSecond) {
    return 0;
  }
  stream->samples = (int64_t)length;
  stream->sampleRate = rate;
  stream->channels = channels;
  return 1;
}

int QvReadMusepackHeader(const uint8_t* bytes, size_t size, QvMusepackStream* stream) {
  if (bytes == NULL || stream == NULL || size < kMagicBytes ||
      memcmp(bytes, kMagic, kMagicBytes) != 0) {
    return 0;
  }
  Reader reader = {bytes + kMagicBytes, bytes + size};
  /* Each packet: a two-letter key, then its size (key and size field included). */
  while (Left(&reader) >= kKeyBytes) {
    const uint8_t* packet = reader.at;
    reader.at += kKeyBytes;
    uint64_t packetSize = 0;
    size_t sizeBytes = 0;
    if (!ReadNumber(&reader, &packetSize, &sizeBytes) || packetSize < kKeyBytes + sizeBytes ||
        packetSize > (uint64_t)(reader.end - packet)) {
      return 0;
    }
    const Reader payload = {reader.at, packet + packetSize};
    if (memcmp(packet, kStreamHeaderKey, kKeyBytes) == 0) {
      return ReadStreamHeader(payload, stream);
    }
    if (memcmp(packet, kAudioPacketKey, kKeyBytes) == 0) {
      return 0; /* sound before any stream header */
    }
    reader.at = payload.end;
  }
  return 0;
}
