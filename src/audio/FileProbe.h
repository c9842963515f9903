#pragma once

#include <string>

namespace qv {

// Decides from the first 4096 bytes whether a file is MPEG audio: an ID3v2 tag, a RIFF MP3
// wrapper, a WAVE file holding MPEG data, or two consecutive frame headers that agree on
// version, layer and sample rate. The name of the file plays no part.
bool IsMpegAudioFile(const std::u16string& path);

}  // namespace qv
