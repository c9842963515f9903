// Fuzzes the WAV chunk walk and decoder: RIFF, RF64 and BW64 headers, chunk sizes that lie,
// formats the codec manager converts.

#include "FuzzSupport.h"
#include "audio/WavDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qv::fuzz::FuzzDecoder<qv::WavDecoder>(data, size);
}
