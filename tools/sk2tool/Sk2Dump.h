#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::sk2 {

// What a skin file holds, one item a line: the version, the variants of a container (size
// and length), and for each body its size, every element (index, kind, values, picture
// sizes, "-" for a missing picture), the colours, the metrics, the icon design size and the
// icon count. False with a message when the file is not a readable skin.
bool DumpSkinFile(std::span<const uint8_t> bytes, std::string& text, std::string& error);

}  // namespace qv::sk2
