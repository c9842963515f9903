#pragma once

#include <cstdint>
#include <optional>

#include "audio/WaveFormat.h"

namespace qv {

class FileReader;

// Where the parts of a RIFF WAVE file lie. RF64 and BW64 files (WAV beyond 4 GB) take their
// large sizes from the "ds64" chunk that follows their header.
struct WavLayout {
  // The limits of a format the player accepts.
  static constexpr uint16_t kMaxBlockAlign = 4096;
  static constexpr uint16_t kMaxChannels = 8;

  WaveFormat format;                    // the "fmt " chunk
  std::optional<uint64_t> factSamples;  // the "fact" chunk's sample count, when there is one
  uint64_t dataStart = 0;               // file offset of the first sample byte
  uint64_t dataSize = 0;                // bytes of samples, at most up to the end of the file
};

// Walks the chunks of the file open in reader: each chunk is skipped by its size and its pad
// byte (or without the pad byte, for writers that leave it out), the format comes from the
// first "fmt " chunk and the samples from the first "data" chunk that is not empty. Only when
// a chunk's size runs past the end of the file before any samples were found is "data"
// searched for byte by byte behind the format. Nothing when the file is no WAVE file, has no
// usable format (no channels or more than kMaxChannels, no sample rate, a block alignment of
// 0 or above kMaxBlockAlign), a "fact" chunk whose body is not 4 bytes, or no samples.
std::optional<WavLayout> ReadWavLayout(FileReader& reader);

}  // namespace qv
