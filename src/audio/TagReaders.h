#pragma once

#include <quorvane/decoder_plugin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

static_assert(sizeof(TrackInfo) == 2560, "TrackInfo is shared with plug-ins");

// The ID3v1 genre list with its later extensions, indexed by the genre byte.
constexpr size_t kGenreCount = 148;
extern const std::array<std::u16string_view, kGenreCount> kGenreNames;

// Each reader writes only the fields it finds into a record the caller has cleared, and
// fails quietly when the file has no tag of its kind.

// Vorbis comments of an Ogg Vorbis file.
bool ReadVorbisComments(const std::u16string& path, TrackInfo& info);

// An MPEG audio file's ID3v2 tag, or its ID3v1 tag when there is no usable ID3v2 tag.
bool ReadId3(const std::u16string& path, TrackInfo& info);

// Read the tag of an open stream and leave the stream where it was.
bool ReadId3v2(std::FILE* stream, TrackInfo& info);
bool ReadId3v1(std::FILE* stream, TrackInfo& info);

// Decodes UTF-8 from bytes until a zero byte, the end of the length bytes or capacity - 1
// characters, and terminates the result. A continuation byte where a character should begin,
// or a character cut off by the end, ends the text. Characters written, without the zero.
size_t DecodeUtf8(const uint8_t* bytes, size_t length, char16_t* destination, size_t capacity);

// Text in the 8-bit code page used by ID3 tags (Windows-1252), up to the first zero byte.
std::u16string DecodeWindows1252(const uint8_t* bytes, size_t length);

}  // namespace qv
