#pragma once

// Shared by the fuzz targets: the fuzzer's bytes as a file that every reader of the engine can
// open by its path, and a decode run of bounded length.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "audio/Decoder.h"
#include "audio/FakeDecodeHost.h"
#include "audio/FileReader.h"
#include "platform/Lock.h"
#include "platform/Text.h"

namespace qv::fuzz {

// The bytes in an anonymous file in memory, reachable through /proc/self/fd.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("quorvane-fuzz", 0)) {
    for (size_t written = 0; fd_ >= 0 && written < size;) {
      const ssize_t n = write(fd_, data + written, size - written);
      if (n <= 0) {
        break;
      }
      written += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::u16string Path() const { return FromUtf8("/proc/self/fd/" + std::to_string(fd_)); }

  // The file changes under a reader that has it open: cut to size, then junk written over
  // what is left of its second half.
  void Change(size_t size) {
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return;
    }
    const std::string junk(size / 2, '\x5A');
    if (pwrite(fd_, junk.data(), junk.size(), static_cast<off_t>(size - junk.size())) < 0) {
      return;  // the run goes on with the file as it is
    }
  }

 private:
  int fd_;
};

// Output slots of a common size, and a limit on the output of one run, so that a file that
// claims hours of audio cannot keep a fuzz input running for long.
constexpr uint32_t kSlotBytes = 16384;
constexpr size_t kMaxSlots = 512;
constexpr int kMaxFormatChanges = 16;

// Runs decode steps as the engine does: through format changes, until the step ends.
inline void DecodeRun(Decoder& decoder, const EqualizerSettings& equalizer) {
  FakeDecodeHost host(kSlotBytes);
  host.maxSubmits = kMaxSlots;
  decoder.BeginRun(equalizer);
  DecodeResult result = decoder.DecodeStep(host);
  for (int change = 0; result == DecodeResult::FormatChanged && change < kMaxFormatChanges;
       ++change) {
    host.SubmitHeldBuffer();
    decoder.AcceptFormat();
    result = decoder.DecodeStep(host);
  }
  decoder.EndRun();
}

// A run from the start, then repositioning to a place the input chooses and a run from there
// while the file changes, then a rewind, as playback does.
inline void PlayAndSeek(Decoder& decoder, MemoryFile& file, const uint8_t* data, size_t size) {
  const EqualizerSettings equalizer = {1, 20, 0, 63, 10, 50, 31, 31, 5, 60, 31, 40};
  DecodeRun(decoder, kEqualizerOff);
  file.Change(size / 2);
  const int32_t ms = size >= 2 ? (data[0] << 8 | data[1]) * 10 : 0;
  {
    FakeDecodeHost host(kSlotBytes);
    ScopedLock guard(host.DecoderLock());
    decoder.Seek(ms);
  }
  decoder.ResetRunningState();
  DecodeRun(decoder, equalizer);
  decoder.Rewind();
}

// One input through a decoder that reads through a FileReader: opened, played, repositioned
// while the file changes, rewound.
template <typename AudioDecoder>
int FuzzDecoder(MemoryFile& file, const uint8_t* data, size_t size) {
  FileReader reader;
  AudioDecoder decoder(reader);
  StreamInfo info;
  uint32_t total = 0;
  if (decoder.Open(file.Path(), info, total)) {
    PlayAndSeek(decoder, file, data, size);
  }
  return 0;
}

// The same for an input that is not yet in a file.
template <typename AudioDecoder>
int FuzzDecoder(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  return FuzzDecoder<AudioDecoder>(file, data, size);
}

}  // namespace qv::fuzz
