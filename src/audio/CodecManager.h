#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "audio/PcmFormat.h"
#include "audio/WaveFormat.h"

namespace qv {

// The codec manager: converts the compressed (and the unusual PCM) sample formats a RIFF WAVE
// file may carry into 16-bit PCM. It stands in for the handheld's audio compression manager
// and is built on libavcodec and libswresample.
//
// Known: IMA ADPCM, MS ADPCM, A-law, mu-law, GSM 6.10, IEEE float (32 and 64 bit), and PCM of
// 24 or 32 bits, each directly or through WAVE_FORMAT_EXTENSIBLE.

// The PCM format the manager would convert source to: same channels and rate, 16 bits.
// Nothing when no codec here can decode the source or its fields are unusable.
std::optional<PcmFormat> SuggestPcmFormat(const WaveFormat& source);

class ConversionStream {
 public:
  virtual ~ConversionStream() = default;

  // Source bytes to read next so that a conversion fills about destBytes of PCM: whole blocks
  // of the source. 0 when output already waiting inside the stream fills destBytes.
  virtual uint32_t SourceSizeFor(uint32_t destBytes) const = 0;

  // Converts src into dst. Output that does not fit stays inside the stream and comes first
  // in the next call; a source part shorter than a block waits for the rest likewise. src may
  // be empty to take out waiting output. False on a decoding error.
  virtual bool Convert(const uint8_t* src, uint32_t srcBytes, uint8_t* dst, uint32_t dstCapacity,
                       uint32_t& dstUsed) = 0;

  // True while converted output waits inside the stream.
  virtual bool HasPendingOutput() const = 0;

  // Forgets every waiting byte and the codec's running state (after a reposition).
  virtual void Reset() = 0;
};

// Opens a non-real-time conversion from source to the PCM format that SuggestPcmFormat gave.
// Null when that is not possible.
std::unique_ptr<ConversionStream> OpenConversionStream(const WaveFormat& source,
                                                       const PcmFormat& destination);

}  // namespace qv
