#pragma once

#include <string>

namespace qv {

// Decides from the first 4096 bytes whether a file is MPEG audio: an ID3v2 tag, a RIFF MP3
// wrapper, a WAVE file holding MPEG data, or a frame that the bytes confirm (two consecutive
// frame headers that agree on version, layer and sample rate; free-format frames by the
// spacing of their headers; a single frame that is the whole file apart from its trailing
// tags). A run of zero bytes at the start is passed over first, and the 4096 bytes behind it
// are looked at. The name of the file plays no part.
bool IsMpegAudioFile(const std::u16string& path);

}  // namespace qv
