// Fuzzes the MPEG audio probe, the frame and tag scan around the audio, frame-count headers
// and decoding through libmpg123, with the equalizer on.

#include "FuzzSupport.h"
#include "audio/FileProbe.h"
#include "audio/Mp3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::MemoryFile file(data, size);
  qv::IsMpegAudioFile(file.Path());
  return qv::fuzz::FuzzDecoder<qv::Mp3Decoder>(file, data, size);
}
