#pragma once

#include <cstdint>
#include <optional>

#include "audio/Mp3Frame.h"

namespace qv {

class FileReader;

// Where the MPEG audio of a file lies, what its first frame is, and what a frame-count header
// in that frame says.
struct Mp3Layout {
  uint64_t audioStart = 0;  // the first frame, behind ID3v2 tags and junk
  uint64_t audioEnd = 0;    // the end of the audio, before ID3v1, APEv2 and Lyrics3 tags
  Mp3FrameHeader first;     // frameBytes and bitrate measured for free format
  // The frame count of a "Xing", "Info" or "VBRI" header, when the audio bytes can hold that
  // many frames of this stream (a count that cannot be true is ignored).
  std::optional<uint32_t> frameCount;
  bool vbri = false;  // the first frame holds a "VBRI" header and no audio
  // The audio is one frame: a decoder that wants to see the next header is given a silent
  // frame behind it.
  bool singleFrame = false;

  uint64_t AudioBytes() const { return audioEnd - audioStart; }
  // Where the frames of audio start: behind a "VBRI" frame, which is no audio.
  uint64_t FirstAudioFrame() const {
    return audioStart + (vbri ? static_cast<uint64_t>(first.frameBytes) : 0);
  }
};

// Offset of the first byte behind the ID3v2 tags at the start of the file (several may follow
// each other); 0 without one. A tag whose size runs past the end of the file is not skipped.
uint64_t LeadingTagsEnd(FileReader& reader);

// Offset where the tags at the end of the file begin (ID3v1, APEv2 with or without its header,
// Lyrics3 v2, in any order); the file size without them.
uint64_t TrailingTagsStart(FileReader& reader);

// Finds the first confirmed frame behind the leading tags (FindConfirmedFrame) and reads its
// frame-count header. Nothing when the file holds no such frame.
std::optional<Mp3Layout> ReadMp3Layout(FileReader& reader);

// The mean frame length, from the frames found in a few blocks spread over the audio: the
// exact mean of a constant bitrate when every frame found has the first one's, the first
// frame's length when none are found. Estimates the length of a stream without a frame count.
double MeanFrameBytes(FileReader& reader, const Mp3Layout& layout);

}  // namespace qv
