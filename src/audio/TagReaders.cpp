/*
 * Turns the tags of audio files into TrackInfo records, with TagLib doing the parsing. For ID3 and
 * WAV files each tag found becomes a TagFields; these are merged in order of priority and written
 * to the record in one step at the end, so a failed read leaves the record untouched. Vorbis
 * comments have a single source and go straight into the record. Both routes write text through
 * SetTrackText, which cuts and zero-fills the fixed-size fields. Numbers come from ParseNumber
 * where the tag holds text, and genre numbers are looked up in kGenreNames. No state is kept
 * between calls.
 */
#include "audio/TagReaders.h"

#include <apetag.h>
#include <id3v1tag.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mpegfile.h>
#include <tbytevectorstream.h>
#include <textidentificationframe.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/Text.h"

namespace qv {

// The position is the genre number, so entries must not be reordered or removed: index 17 has to
// stay "Rock". Too many entries fail to compile, but too few compile and leave empty names at the
// end.
const std::array<std::u16string_view, kGenreCount> kGenreNames = {
    u"Blues",
    u"Classic Rock",
    u"Country",
    u"Dance",
    u"Disco",
    u"Funk",
    u"Grunge",
    u"Hip-Hop",
    u"Jazz",
    u"Metal",
    u"New Age",
    u"Oldies",
    u"Other",
    u"Pop",
    u"R&B",
    u"Rap",
    u"Reggae",
    u"Rock",
    u"Techno",
    u"Industrial",
    u"Alternative",
    u"Ska",
    u"Death Metal",
    u"Pranks",
    u"Soundtrack",
    u"Euro-Techno",
    u"Ambient",
    u"Trip-Hop",
    u"Vocal",
    u"Jazz+Funk",
    u"Fusion",
    u"Trance",
    u"Classical",
    u"Instrumental",
    u"Acid",
    u"House",
    u"Game",
    u"Sound Clip",
    u"Gospel",
    u"Noise",
    u"Alternative Rock",
    u"Bass",
    u"Soul",
    u"Punk",
    u"Space",
    u"Meditative",
    u"Instrumental Pop",
    u"Instrumental Rock",
    u"Ethnic",
    u"Gothic",
    u"Darkwave",
    u"Techno-Industrial",
    u"Electronic",
    u"Pop-Folk",
    u"Eurodance",
    u"Dream",
    u"Southern Rock",
    u"Comedy",
    u"Cult",
    u"Gangsta",
    u"Top 40",
    u"Christian Rap",
    u"Pop/Funk",
    u"Jungle",
    u"Native American",
    u"Cabaret",
    u"New Wave",
    u"Psychadelic",
    u"Rave",
    u"Showtunes",
    u"Trailer",
    u"Lo-Fi",
    u"Tribal",
    u"Acid Punk",
    u"Acid Jazz",
    u"Polka",
    u"Retro",
    u"Musical",
    u"Rock & Roll",
    u"Hard Rock",
    u"Folk",
    u"Folk-Rock",
    u"National Folk",
    u"Swing",
    u"Fast Fusion",
    u"Bebob",
    u"Latin",
    u"Revival",
    u"Celtic",
    u"Bluegrass",
    u"Avantgarde",
    u"Gothic Rock",
    u"Progressive Rock",
    u"Psychedelic Rock",
    u"Symphonic Rock",
    u"Slow Rock",
    u"Big Band",
    u"Chorus",
    u"Easy Listening",
    u"Acoustic",
    u"Humour",
    u"Speech",
    u"Chanson",
    u"Opera",
    u"Chamber Music",
    u"Sonata",
    u"Symphony",
    u"Booty Bass",
    u"Primus",
    u"Porn Groove",
    u"Satire",
    u"Slow Jam",
    u"Club",
    u"Tango",
    u"Samba",
    u"Folklore",
    u"Ballad",
    u"Power Ballad",
    u"Rhythmic Soul",
    u"Freestyle",
    u"Duet",
    u"Punk Rock",
    u"Drum Solo",
    u"Acapella",
    u"Euro-House",
    u"Dance Hall",
    u"Goa",
    u"Drum & Bass",
    u"Club-House",
    u"Hardcore",
    u"Terror",
    u"Indie",
    u"BritPop",
    u"Negerpunk",
    u"Polsk Punk",
    u"Beat",
    u"Christian Gangsta Rap",
    u"Heavy Metal",
    u"Black Metal",
    u"Crossover",
    u"Contemporary Christian",
    u"Christian Rock",
    u"Merengue",
    u"Salsa",
    u"Thrash Metal",
    u"Anime",
    u"Jpop",
    u"Synthpop",
};

namespace {

// The last unit of a field is kept for the terminating zero.
constexpr size_t kFieldUnits = QV_TRACK_TEXT_UNITS;
using Field = char16_t[kFieldUnits];

// The leading decimal digits of text as a number, 0 when there are none; saturates rather
// than overflowing on absurdly long digit runs.
int32_t ParseNumber(std::u16string_view text) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kBase = 10;
  int32_t value = 0;
  for (char16_t unit : text) {
    // Neither blanks nor signs are skipped, so " 7" and "-5" both give 0.
    if (unit < u'0' || unit > u'9') {
      break;
    }
    const int32_t digit = unit - u'0';
    // The test comes before the multiplication, so the product cannot overflow. At 214748364 a
    // next digit 7 still fits and gives 2147483647, while an 8 saturates; once at the maximum,
    // further digits leave it there.
    value = value > (kMax - digit) / kBase ? kMax : value * kBase + digit;
  }
  return value;
}

// The first half of a surrogate pair, which means nothing without the unit after it.
bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The true asks TagLib for UTF-8; its default is Latin-1, which would lose other characters.
std::u16string ToUtf16(const TagLib::String& text) {
  return FromUtf8(text.to8Bit(true));
}

// The file system takes the path as UTF-8.
std::string FileName(const std::u16string& path) {
  return ToUtf8(path);
}

// Values past the int32_t range are clamped, so a huge number cannot turn negative.
int32_t ToInt32(unsigned int value) {
  return static_cast<int32_t>(std::min<unsigned int>(value, std::numeric_limits<int32_t>::max()));
}

// A genre number of the list as its name; nothing outside the list.
std::optional<std::u16string_view> GenreName(int32_t number) {
  // A number saturated by ParseNumber falls outside the list as well. The view returned points
  // into the constant table and so stays valid.
  if (number < 0 || static_cast<size_t>(number) >= kGenreCount) {
    return std::nullopt;
  }
  return kGenreNames[static_cast<size_t>(number)];
}

// Empty text has to be excluded by hand, as all_of is true for an empty range.
bool IsAllDigits(std::u16string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

// The fields one tag gives: each text only when it is not empty, each number only when
// there is one.
struct TagFields {
  std::u16string title;
  std::u16string artist;
  std::u16string album;
  std::u16string comment;
  // Set but empty is a state of its own: an ID3v1 tag whose genre byte names nothing. Merge takes
  // it as given, HasAny does not count it.
  std::optional<std::u16string> genre;
  // In year and track, 0 stands for "not given".
  int32_t year = 0;
  int32_t track = 0;
};

// Fills what is still missing from `from`: tags are merged field by field, the first tag
// that has a field gives it.
void Merge(TagFields& into, const TagFields& from) {
  // The order of the Merge calls is the priority of the tags. If the first has a title but no year
  // and the second has both, the title stays and only the year is taken over.
  const auto text = [](std::u16string& field, const std::u16string& value) {
    if (field.empty()) {
      field = value;
    }
  };
  text(into.title, from.title);
  text(into.artist, from.artist);
  text(into.album, from.album);
  text(into.comment, from.comment);
  if (!into.genre) {
    into.genre = from.genre;
  }
  into.year = into.year != 0 ? into.year : from.year;
  into.track = into.track != 0 ? into.track : from.track;
}

// An empty genre does not count, so an ID3v1 tag with blank texts and an unlisted genre byte gives
// nothing.
bool HasAny(const TagFields& fields) {
  return !fields.title.empty() || !fields.artist.empty() || !fields.album.empty() ||
         !fields.comment.empty() || (fields.genre && !fields.genre->empty()) || fields.year != 0 ||
         fields.track != 0;
}

// Stores what the tags gave; false when they gave nothing at all.
bool Store(const TagFields& fields, TrackInfo& info) {
  // Checked before the first write, so info is unchanged when false is returned.
  if (!HasAny(fields)) {
    return false;
  }
  const auto text = [](Field& field, const std::u16string& value) {
    if (!value.empty()) {
      SetTrackText(field, value);
    }
  };
  text(info.title, fields.title);
  text(info.artist, fields.artist);
  text(info.album, fields.album);
  text(info.comment, fields.comment);
  if (fields.genre) {
    SetTrackText(info.genre, *fields.genre);
  }
  if (fields.year != 0) {
    info.year = fields.year;
  }
  if (fields.track != 0) {
    info.track = fields.track;
  }
  return true;
}

// Versions 2.2 to 2.4; a later version may lay its frames out otherwise.
bool IsKnownId3v2(TagLib::ID3v2::Tag& tag) {
  constexpr unsigned int kLastKnownVersion = 4;
  return tag.header() != nullptr && tag.header()->majorVersion() <= kLastKnownVersion;
}

// The first value of the first frame of id: a text of several values gives its first.
std::u16string Id3v2Text(const TagLib::ID3v2::Tag& tag, const char* id) {
  const TagLib::ID3v2::FrameListMap& map = tag.frameListMap();
  const auto found = map.find(id);
  if (found == map.end() || found->second.isEmpty()) {
    return {};
  }
  const TagLib::ID3v2::Frame* frame = found->second.front();
  // A text frame's toString() would join all its values, so the field list is used to get the
  // first one alone. Frames of another kind have no such list and give their whole text.
  const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame);
  if (text == nullptr) {
    return ToUtf16(frame->toString());
  }
  const TagLib::StringList fields = text->fieldList();
  return fields.isEmpty() ? std::u16string() : ToUtf16(fields.front());
}

// ID3v2.2 to 2.4: TagLib gives every version the frame names of 2.4, and the year of the
// older versions as the recording time where it can.
TagFields Id3v2Fields(const TagLib::ID3v2::Tag& tag) {
  // Only the first four units are read as the year, so a date without separators such as
  // "20090501" gives 2009 too.
  constexpr size_t kYearDigits = 4;
  TagFields fields;
  fields.title = Id3v2Text(tag, "TIT2");
  fields.artist = Id3v2Text(tag, "TPE1");
  fields.album = Id3v2Text(tag, "TALB");
  // A tag may hold several comment frames, so the choice among them is left to TagLib.
  fields.comment = ToUtf16(tag.comment());
  const std::u16string genre = Id3v2Text(tag, "TCON");
  // With no genre text the field stays unset, so that a tag merged later can still give one.
  if (!genre.empty()) {
    fields.genre = GenreFromText(genre);
  }
  std::u16string year = Id3v2Text(tag, "TDRC");
  if (year.empty()) {
    year = Id3v2Text(tag, "TYER");
  }
  fields.year = ParseNumber(std::u16string_view(year).substr(0, kYearDigits));  // "2009-05-01"
  fields.track = ParseNumber(Id3v2Text(tag, "TRCK"));                           // "3/12" is 3
  return fields;
}

TagFields ApeFields(const TagLib::APE::Tag& tag) {
  const TagLib::APE::ItemListMap& items = tag.itemListMap();
  // TagLib keys its APE items in upper case, so the keys asked for here must be upper case. A
  // missing item gives empty text, which counts as not given.
  const auto item = [&items](const char* key) {
    const auto found = items.find(key);
    return found == items.end() ? std::u16string() : ToUtf16(found->second.toString());
  };
  TagFields fields;
  fields.title = item("TITLE");
  fields.artist = item("ARTIST");
  fields.album = item("ALBUM");
  fields.comment = item("COMMENT");
  const std::u16string genre = item("GENRE");
  if (!genre.empty()) {
    fields.genre = GenreFromText(genre);
  }
  fields.year = ParseNumber(item("YEAR"));
  fields.track = ParseNumber(item("TRACK"));
  return fields;
}

// ID3v1's texts (TagLib trims their padding); its genre byte names an entry of the list, or
// no genre at all.
TagFields Id3v1Fields(const TagLib::ID3v1::Tag& tag) {
  TagFields fields;
  fields.title = ToUtf16(tag.title());
  fields.artist = ToUtf16(tag.artist());
  fields.album = ToUtf16(tag.album());
  fields.comment = ToUtf16(tag.comment());
  // A byte outside the list, such as 255, becomes an empty genre, not an unset one. Merging this
  // tag last keeps a genre found earlier.
  fields.genre = std::u16string(GenreName(ToInt32(tag.genreNumber())).value_or(u""));
  fields.year = ToInt32(tag.year());
  fields.track = ToInt32(tag.track());
  return fields;
}

// The texts of a RIFF INFO list.
TagFields InfoFields(const TagLib::RIFF::Info::Tag& tag) {
  TagFields fields;
  fields.title = ToUtf16(tag.title());
  fields.artist = ToUtf16(tag.artist());
  fields.album = ToUtf16(tag.album());
  fields.comment = ToUtf16(tag.comment());
  // INFO genres are plain text and do not go through GenreFromText: "17" stays "17".
  if (!tag.genre().isEmpty()) {
    fields.genre = ToUtf16(tag.genre());
  }
  // Parsing stops at the first separator, so "2009-05-01" gives 2009.
  fields.year = ParseNumber(ToUtf16(tag.fieldText("ICRD")));
  // The track number is written as IPRT by some programs and as ITRK by others.
  fields.track = ToInt32(tag.track());
  if (fields.track == 0) {
    fields.track = ParseNumber(ToUtf16(tag.fieldText("ITRK")));
  }
  return fields;
}

// The last value of a Vorbis comment name, or nothing.
std::optional<std::u16string> LastComment(const TagLib::Ogg::XiphComment& comments,
                                          const char* name) {
  // TagLib stores the names in upper case, whatever the file has, so name must be given in upper
  // case. A comment that is present but empty returns empty text, not nullopt.
  const TagLib::Ogg::FieldListMap& fields = comments.fieldListMap();
  const auto found = fields.find(name);
  if (found == fields.end() || found->second.isEmpty()) {
    return std::nullopt;
  }
  return ToUtf16(found->second.back());
}

// ID3v2.3 headers: "ID3", version, revision, flags, synchsafe size.
constexpr size_t kId3HeaderBytes = 10;
// With this flag set, the writer has put a zero byte behind 0xFF bytes in the body, and these must
// be taken out before the body is interpreted.
constexpr uint8_t kUnsynchronisedFlag = 0x80;
constexpr uint8_t kExtendedHeaderFlag = 0x40;
constexpr size_t kId3FlagsOffset = 5;
constexpr size_t kId3SizeOffset = 6;
constexpr uint8_t kVersionWithOwnExtendedHeader = 3;
// In version 2.3 the extended header's size field does not count its own four bytes.
constexpr size_t kExtendedSizeBytes = 4;

// Reads four bytes of seven bits each, highest first, so the result stays below 2^28. The bytes 00
// 00 02 01 give 2 * 128 + 1 = 257.
uint32_t ReadSynchsafe(const unsigned char* bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 7) | (bytes[i] & 0x7Fu);
  }
  return value;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// TagLib takes the extended header of an ID3v2.3 tag for one of version 2.4, whose size counts
// itself, and so loses every frame behind it. Such a tag is read from a copy without the
// extended header (and without unsynchronisation, which the copy has undone); nothing for any
// other file.
std::optional<TagLib::ByteVector> Id3v23WithoutExtendedHeader(const std::string& name) {
  const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(name.c_str(), "rb"));
  unsigned char header[kId3HeaderBytes];
  // The order matters: the header bytes are examined only after the stream is known to be open and
  // all ten have been read.
  if (!stream || std::fread(header, 1, sizeof header, stream.get()) != sizeof header ||
      std::memcmp(header, "ID3", 3) != 0 || header[3] != kVersionWithOwnExtendedHeader ||
      (header[kId3FlagsOffset] & kExtendedHeaderFlag) == 0) {
    return std::nullopt;
  }
  // The body as far as the file holds it, whatever the size claims.
  if (fseeko(stream.get(), 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  // ftello returns -1 on failure, which the comparison with the header size below catches. That
  // comparison also keeps the later subtraction from wrapping round.
  const off_t fileSize = ftello(stream.get());
  if (fileSize < static_cast<off_t>(kId3HeaderBytes) ||
      fseeko(stream.get(), kId3HeaderBytes, SEEK_SET) != 0) {
    return std::nullopt;
  }
  // The claimed size is limited to what follows the header, so a 5000-byte file claiming 200 MB
  // allocates 4990 bytes.
  std::string body(std::min<uint64_t>(ReadSynchsafe(header + kId3SizeOffset),
                                      static_cast<uint64_t>(fileSize) - kId3HeaderBytes),
                   '\0');
  // A short read shrinks the body to the bytes that really arrived.
  body.resize(std::fread(body.data(), 1, body.size(), stream.get()));
  // Undone before the extended header is measured, as the inserted zeros can lie within that
  // header too. FF 00 E0 becomes FF E0, and FF 00 00 becomes FF 00.
  if ((header[kId3FlagsOffset] & kUnsynchronisedFlag) != 0) {
    std::string plain;
    for (size_t i = 0; i < body.size(); ++i) {
      plain.push_back(body[i]);
      if (static_cast<unsigned char>(body[i]) == 0xFF && i + 1 < body.size() && body[i + 1] == 0) {
        ++i;  // the zero inserted behind 0xFF
      }
    }
    body = std::move(plain);
  }
  if (body.size() < kExtendedSizeBytes) {
    return std::nullopt;
  }
  const auto* size = reinterpret_cast<const unsigned char*>(body.data());
  // A plain big-endian number here, not a synchsafe one. A stored size of 6 removes 4 + 6 = 10
  // bytes. The sum is made in 64 bits so that a size near 2^32 cannot wrap, and the erase is
  // limited to the body.
  const uint64_t extended = kExtendedSizeBytes + ((uint64_t{size[0]} << 24) | (size[1] << 16) |
                                                  (size[2] << 8) | uint64_t{size[3]});
  body.erase(0, static_cast<size_t>(std::min<uint64_t>(extended, body.size())));
  TagLib::ByteVector copy(reinterpret_cast<const char*>(header), kId3HeaderBytes);
  // Both flags are cleared because the copy has neither feature any more; left set, they would
  // make TagLib treat frame data as an extended header or undo the zeros twice.
  copy[kId3FlagsOffset] =
      static_cast<char>(header[kId3FlagsOffset] & ~(kExtendedHeaderFlag | kUnsynchronisedFlag));
  const auto bodySize = static_cast<uint32_t>(body.size());
  // The reverse of ReadSynchsafe: 257 is written as 00 00 02 01. The size fits in 28 bits, as it
  // was read from such a field and the body has only shrunk since.
  for (unsigned int i = 0; i < 4; ++i) {
    copy[static_cast<unsigned int>(kId3SizeOffset) + i] =
        static_cast<char>((bodySize >> (7 * (3 - i))) & 0x7F);
  }
  copy.append(TagLib::ByteVector(body.data(), bodySize));
  return copy;
}

}  // namespace

std::u16string GenreFromText(std::u16string_view text) {
  // "17" gives "Rock"; a number beyond the list, such as "200", stays as text.
  if (IsAllDigits(text)) {
    if (const auto name = GenreName(ParseNumber(text))) {
      return std::u16string(*name);
    }
    return std::u16string(text);
  }
  const size_t close = text.find(u')');
  // Text with no closing parenthesis, such as "(Live", is returned whole.
  if (text.empty() || text.front() != u'(' || close == std::u16string_view::npos) {
    return std::u16string(text);
  }
  // For "(17)Rock" close is 3 and cut is "(17", so "17" is looked up and what follows the
  // parenthesis is ignored. Since cut holds at least the opening parenthesis, substr(1) cannot
  // throw.
  const std::u16string_view cut = text.substr(0, close);
  if (const auto name = GenreName(ParseNumber(cut.substr(1)))) {
    return std::u16string(*name);
  }
  return std::u16string(cut);
}

void SetTrackText(char16_t (&field)[QV_TRACK_TEXT_UNITS], std::u16string_view text) {
  size_t count = std::min(text.size(), kFieldUnits - 1);
  // Only a text that is really cut can lose half a pair. If a pair sits at units 254 and 255 of
  // the text, 253 units are copied.
  if (count < text.size() && count > 0 && IsHighSurrogate(text[count - 1])) {
    --count;  // the pair's second half does not fit: neither half is kept
  }
  std::copy_n(text.begin(), count, field);
  // Zeroing the rest both terminates the text and removes what a longer earlier text left behind.
  std::fill(field + count, field + kFieldUnits, u'\0');
}

bool ReadVorbisComments(const std::u16string& path, TrackInfo& info) {
  if (path.empty()) {
    return false;
  }
  const std::string name = FileName(path);
  // The false tells TagLib not to read the audio properties, which are not needed here; the other
  // readers do the same.
  TagLib::Ogg::Vorbis::File file(name.c_str(), false);
  if (!file.isValid()) {
    return false;
  }
  const TagLib::Ogg::XiphComment* comments = file.tag();
  if (comments == nullptr) {
    return true;
  }
  // Returns whether the comment exists, even if it is empty. An empty COMMENT therefore keeps
  // DESCRIPTION from being used.
  const auto text = [&comments](Field& field, const char* key) {
    if (const auto value = LastComment(*comments, key)) {
      SetTrackText(field, *value);
      return true;
    }
    return false;
  };
  text(info.title, "TITLE");
  text(info.artist, "ARTIST");
  text(info.album, "ALBUM");
  text(info.genre, "GENRE");
  if (!text(info.comment, "COMMENT")) {
    text(info.comment, "DESCRIPTION");
  }
  // A date that does not begin with a digit stores 0.
  if (const auto date = LastComment(*comments, "DATE")) {
    info.year = ParseNumber(*date);
  }
  if (const auto track = LastComment(*comments, "TRACKNUMBER")) {
    info.track = ParseNumber(*track);
  }
  return true;
}

bool ReadId3(const std::u16string& path, TrackInfo& info) {
  if (path.empty()) {
    return false;
  }
  const std::string name = FileName(path);
  TagLib::MPEG::File file(name.c_str(), false);
  if (!file.isValid() || !(file.hasID3v2Tag() || file.hasAPETag() || file.hasID3v1Tag())) {
    return false;
  }
  TagFields fields;
  // When there is a copy it replaces the file's own ID3v2 tag altogether. It needs no version
  // check, since a copy is made for version 2.3 alone.
  if (const auto copy = Id3v23WithoutExtendedHeader(name)) {
    // The File only borrows the stream, so the stream is declared first and outlives it.
    TagLib::ByteVectorStream stream(*copy);
    TagLib::MPEG::File tagOnly(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (tagOnly.hasID3v2Tag()) {
      Merge(fields, Id3v2Fields(*tagOnly.ID3v2Tag()));
    }
  } else if (file.hasID3v2Tag() && IsKnownId3v2(*file.ID3v2Tag())) {
    Merge(fields, Id3v2Fields(*file.ID3v2Tag()));
  }
  // APE before ID3v1: the ID3v1 texts are limited to 30 characters, so they serve only where the
  // others have nothing.
  if (file.hasAPETag()) {
    Merge(fields, ApeFields(*file.APETag()));
  }
  if (file.hasID3v1Tag()) {
    Merge(fields, Id3v1Fields(*file.ID3v1Tag()));
  }
  return Store(fields, info);
}

bool ReadWavTags(const std::u16string& path, TrackInfo& info) {
  if (path.empty()) {
    return false;
  }
  const std::string name = FileName(path);
  TagLib::RIFF::WAV::File file(name.c_str(), false);
  if (!file.isValid() || !(file.hasID3v2Tag() || file.hasInfoTag())) {
    return false;
  }
  TagFields fields;
  // An ID3v2 tag of a later version is passed over, and the INFO texts can still make the read
  // succeed.
  if (file.hasID3v2Tag() && IsKnownId3v2(*file.ID3v2Tag())) {
    Merge(fields, Id3v2Fields(*file.ID3v2Tag()));
  }
  if (file.hasInfoTag()) {
    Merge(fields, InfoFields(*file.InfoTag()));
  }
  return Store(fields, info);
}

}  // namespace qv
