// Fuzzes the WAV chunk walk and decoder: RIFF, RF64 and BW64 headers, chunk sizes that lie,
// formats the codec manager converts.

#include "FuzzSupport.h"
#include "audio/FileReader.h"
#include "audio/WavDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::MemoryFile file(data, size);
  qv::FileReader reader;
  qv::WavDecoder decoder(reader);
  qv::StreamInfo info;
  uint32_t total = 0;
  if (decoder.Open(file.Path(), info, total)) {
    qv::fuzz::PlayAndSeek(decoder, file, data, size);
  }
  return 0;
}
