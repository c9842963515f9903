// Fuzzes the tag readers: ID3v2 (every version, extended headers, unsynchronisation, huge and
// nested sizes), APEv2, ID3v1, Vorbis comments and WAV INFO.

#include "FuzzSupport.h"
#include "audio/TagReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::fuzz::MemoryFile file(data, size);
  TrackInfo info{};
  qv::ReadId3(file.Path(), info);
  info = TrackInfo{};
  qv::ReadVorbisComments(file.Path(), info);
  info = TrackInfo{};
  qv::ReadWavTags(file.Path(), info);
  return 0;
}
