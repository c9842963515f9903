#pragma once

#include <quorvane/decoder_plugin.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

static_assert(sizeof(TrackInfo) == 2560, "TrackInfo is shared with plug-ins");

// The ID3v1 genre list with its later extensions, indexed by the genre byte.
constexpr size_t kGenreCount = 148;
extern const std::array<std::u16string_view, kGenreCount> kGenreNames;

// The tag readers, built on TagLib. Each writes only the fields it finds into a record the
// caller has cleared, every text cut to the record's 254 characters (never between the two
// halves of a surrogate pair), and fails quietly when the file has no tag of its kind.

// Vorbis comments of an Ogg Vorbis file: TITLE, ARTIST, ALBUM, COMMENT (or DESCRIPTION),
// GENRE, DATE and TRACKNUMBER, whatever the case of the names; of several comments of one
// name the last counts. Succeeds for any Ogg Vorbis file.
bool ReadVorbisComments(const std::u16string& path, TrackInfo& info);

// The tags of an MPEG audio file: ID3v2 (2.2 to 2.4), APEv2 and ID3v1, each field taken from
// the first of them that has it. Succeeds when they give any field.
bool ReadId3(const std::u16string& path, TrackInfo& info);

// The tags of a RIFF WAVE file: an ID3v2 chunk, then the LIST/INFO texts. Succeeds when they
// give any field.
bool ReadWavTags(const std::u16string& path, TrackInfo& info);

// The genre of an ID3 text: "(17)" and "(17)Rock" name entry 17 of the genre list, as does a
// bare number (the way ID3v2.4 writes it); other text is the genre itself, cut at the ')'
// when it began with a parenthesis.
std::u16string GenreFromText(std::u16string_view text);

// Copies text into a record field: at most 254 units, a surrogate pair kept whole, the rest
// of the field zero.
void SetTrackText(char16_t (&field)[QV_TRACK_TEXT_UNITS], std::u16string_view text);

}  // namespace qv
