#pragma once

#include <string>
#include <string_view>

namespace qv {

// UTF-8 to UTF-16 for input that must be exact (sources of files the project builds): false,
// instead of a replacement character, at the first malformed sequence. Shares the decoder of
// FromUtf8 (Text.cpp).
bool FromUtf8Strict(std::string_view text, std::u16string& out);

}  // namespace qv
