// Fuzzes the Ogg Vorbis binding: chains whose links change format, channel counts the
// channel order maps, seeking across links.

#include "FuzzSupport.h"
#include "audio/OggDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return qv::fuzz::FuzzDecoder<qv::OggDecoder>(data, size);
}
