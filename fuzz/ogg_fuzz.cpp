// Fuzzes the Ogg Vorbis binding: chains whose links change format, channel counts the
// channel order maps, seeking across links.

#include "FuzzSupport.h"
#include "audio/FileReader.h"
#include "audio/OggDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::MemoryFile file(data, size);
  qv::FileReader reader;
  qv::OggDecoder decoder(reader);
  qv::StreamInfo info;
  uint32_t total = 0;
  if (decoder.Open(file.Path(), info, total)) {
    qv::fuzz::PlayAndSeek(decoder, file, data, size);
  }
  return 0;
}
