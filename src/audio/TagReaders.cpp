#include "audio/TagReaders.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "audio/OggFile.h"
#include "platform/Text.h"

namespace qv {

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

// ---------------------------------------------------------------------------------------
// Text helpers

constexpr size_t kFieldUnits = QV_TRACK_TEXT_UNITS;
using Field = char16_t[kFieldUnits];

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; the five unassigned bytes there
// keep their own code points.
constexpr uint8_t kCp1252TableStart = 0x80;
constexpr char16_t kCp1252Table[] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80 to 87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88 to 8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90 to 97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98 to 9F
};
constexpr size_t kCp1252TableSize = sizeof kCp1252Table / sizeof kCp1252Table[0];

char16_t FromWindows1252(uint8_t byte) {
  if (byte >= kCp1252TableStart && byte < kCp1252TableStart + kCp1252TableSize) {
    return kCp1252Table[byte - kCp1252TableStart];
  }
  return byte;
}

// The leading decimal digits of text as a number, 0 when there are none; saturates rather
// than overflowing on absurdly long digit runs.
int32_t ParseNumber(std::u16string_view text) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kBase = 10;
  int32_t value = 0;
  for (char16_t unit : text) {
    if (unit < u'0' || unit > u'9') {
      break;
    }
    const int32_t digit = unit - u'0';
    value = value > (kMax - digit) / kBase ? kMax : value * kBase + digit;
  }
  return value;
}

// Copies text into a record field, cut so the last unit stays 0.
void SetField(Field& field, std::u16string_view text) {
  const size_t count = std::min(text.size(), kFieldUnits - 1);
  std::copy_n(text.begin(), count, field);
  std::fill(field + count, field + kFieldUnits, u'\0');
}

// The text of a zero-terminated buffer of size units (the whole buffer when unterminated).
std::u16string_view TerminatedText(const char16_t* units, size_t size) {
  return {units, static_cast<size_t>(std::find(units, units + size, u'\0') - units)};
}

struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// Restores a stream's position when it goes out of scope.
class StreamPositionKeeper {
 public:
  explicit StreamPositionKeeper(std::FILE* stream) : stream_(stream), position_(ftello(stream)) {}
  ~StreamPositionKeeper() {
    if (Valid()) {
      fseeko(stream_, position_, SEEK_SET);
    }
  }
  StreamPositionKeeper(const StreamPositionKeeper&) = delete;
  StreamPositionKeeper& operator=(const StreamPositionKeeper&) = delete;

  bool Valid() const { return position_ >= 0; }

 private:
  std::FILE* stream_;
  off_t position_;
};

std::optional<uint64_t> StreamSize(std::FILE* stream) {
  const off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  const off_t end = ftello(stream);
  if (fseeko(stream, here, SEEK_SET) != 0 || end < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(end);
}

bool ReadExactly(std::FILE* stream, uint8_t* destination, size_t count) {
  return std::fread(destination, 1, count, stream) == count;
}

// ---------------------------------------------------------------------------------------
// ID3v2

constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3MaxMajorVersion = 4;
constexpr uint8_t kId3FirstFourByteIdVersion = 3;
constexpr uint8_t kId3SynchsafeFrameVersion = 4;
constexpr size_t kId3MajorVersionOffset = 3;
constexpr size_t kId3SizeOffset = 6;
constexpr uint32_t kId3v23SizeMask = 0x7FFFFFFF;

// Encodings of a text frame's first byte.
constexpr uint8_t kEncodingCodePage = 0;
constexpr uint8_t kEncodingUtf16BigEndian = 2;
constexpr uint8_t kEncodingUtf8 = 3;
constexpr size_t kBomBytes = 2;
// Enough UTF-16 bytes for a field with its terminating zero.
constexpr size_t kMaxUtf16FrameBytes = (kFieldUnits - 1) * 2;

enum class FrameUse { Title, Artist, Album, Genre, Track, Year, RecordingTime };

struct FrameName {
  std::string_view id;
  FrameUse use;
};

constexpr FrameName kV22Frames[] = {
    {"TT2", FrameUse::Title}, {"TP1", FrameUse::Artist}, {"TAL", FrameUse::Album},
    {"TCO", FrameUse::Genre}, {"TRK", FrameUse::Track},  {"TYE", FrameUse::Year},
};
constexpr FrameName kV23Frames[] = {
    {"TIT2", FrameUse::Title},         {"TPE1", FrameUse::Artist}, {"TALB", FrameUse::Album},
    {"TCON", FrameUse::Genre},         {"TRCK", FrameUse::Track},  {"TYER", FrameUse::Year},
    {"TDRC", FrameUse::RecordingTime},
};

// How the frames of one tag version are laid out.
struct FrameLayout {
  size_t idBytes;
  size_t headerBytes;
  size_t minTagBytes;  // header plus one frame header and a little content
};
constexpr FrameLayout kV22Layout{3, 6, 16};
constexpr FrameLayout kV23Layout{4, 10, 20};

uint32_t ReadBe24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | ReadBe24(p + 1);
}

// Seven bits from each of four bytes, most significant first.
uint32_t ReadSynchsafe(const uint8_t* p) {
  constexpr uint32_t kLowSevenBits = 0x7F;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 7) | (p[i] & kLowSevenBits);
  }
  return value;
}

uint32_t FrameSize(const uint8_t* frame, uint8_t majorVersion) {
  if (majorVersion < kId3FirstFourByteIdVersion) {
    return ReadBe24(frame + 3);
  }
  return majorVersion >= kId3SynchsafeFrameVersion ? ReadSynchsafe(frame + 4)
                                                   : ReadBe32(frame + 4) & kId3v23SizeMask;
}

std::optional<FrameUse> UseOfFrame(std::string_view id, uint8_t majorVersion) {
  const auto match = [id](const auto& names) -> std::optional<FrameUse> {
    for (const FrameName& name : names) {
      if (name.id == id) {
        return name.use;
      }
    }
    return std::nullopt;
  };
  return majorVersion < kId3FirstFourByteIdVersion ? match(kV22Frames) : match(kV23Frames);
}

// At most 508 bytes (254 units) of UTF-16; an odd last byte is dropped.
std::u16string CopyUtf16(const uint8_t* bytes, size_t count, bool bigEndian) {
  const size_t units = std::min(count, kMaxUtf16FrameBytes) / 2;
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    text[i] = bigEndian ? static_cast<char16_t>((first << 8) | second)
                        : static_cast<char16_t>((second << 8) | first);
  }
  return std::u16string(TerminatedText(text.data(), text.size()));
}

bool StartsWithBom(const uint8_t* bytes, size_t count, uint8_t first, uint8_t second) {
  return count >= kBomBytes && bytes[0] == first && bytes[1] == second;
}

// A text frame's content as text of at most 254 units; nothing for an encoding that is not
// handled (UTF-16 without a byte-order mark under encoding 1, unknown encodings).
std::optional<std::u16string> DecodeFrameText(const uint8_t* content, size_t size) {
  if (size == 0) {
    return std::nullopt;
  }
  const uint8_t encoding = content[0];
  const uint8_t* text = content + 1;
  const size_t textBytes = size - 1;
  if (encoding == kEncodingCodePage) {
    std::u16string decoded = DecodeWindows1252(text, textBytes);
    decoded.resize(std::min(decoded.size(), kFieldUnits - 1));
    return decoded;
  }
  if (StartsWithBom(text, textBytes, 0xFF, 0xFE)) {
    return CopyUtf16(text + kBomBytes, textBytes - kBomBytes, false);
  }
  if (StartsWithBom(text, textBytes, 0xFE, 0xFF)) {
    return CopyUtf16(text + kBomBytes, textBytes - kBomBytes, true);
  }
  if (encoding == kEncodingUtf16BigEndian) {
    return CopyUtf16(text, textBytes, true);
  }
  if (encoding == kEncodingUtf8) {
    char16_t decoded[kFieldUnits];
    const size_t count = DecodeUtf8(text, textBytes, decoded, kFieldUnits);
    return std::u16string(decoded, count);
  }
  return std::nullopt;
}

// "(17)" and "(17)Rock" name entry 17 of the genre list; any other text is the genre itself,
// cut at the ')' when it began with a parenthesis.
std::u16string GenreFromText(std::u16string_view text) {
  const size_t close = text.find(u')');
  if (text.empty() || text.front() != u'(' || close == std::u16string_view::npos) {
    return std::u16string(text);
  }
  const std::u16string_view cut = text.substr(0, close);
  const int32_t number = ParseNumber(cut.substr(1));
  if (number >= 0 && static_cast<size_t>(number) < kGenreCount) {
    return std::u16string(kGenreNames[static_cast<size_t>(number)]);
  }
  return std::u16string(cut);
}

void ApplyFrame(FrameUse use, std::u16string_view text, TrackInfo& info) {
  constexpr size_t kYearDigits = 4;
  switch (use) {
    case FrameUse::Title:
      SetField(info.title, text);
      break;
    case FrameUse::Artist:
      SetField(info.artist, text);
      break;
    case FrameUse::Album:
      SetField(info.album, text);
      break;
    case FrameUse::Genre:
      SetField(info.genre, GenreFromText(text));
      break;
    case FrameUse::Track:
      info.track = ParseNumber(text.substr(0, text.find(u'/')));  // "3/12" is track 3
      break;
    case FrameUse::Year:
      info.year = ParseNumber(text);
      break;
    case FrameUse::RecordingTime:
      info.year = ParseNumber(text.substr(0, kYearDigits));  // "2009-05-01"
      break;
  }
}

// Every frame header and content is checked against the tag's real length, whatever the
// sizes inside it claim.
void WalkFrames(const std::vector<uint8_t>& tag, uint8_t majorVersion, const FrameLayout& layout,
                TrackInfo& info) {
  size_t offset = kId3HeaderBytes;
  size_t remaining = tag.size() - kId3HeaderBytes;
  while (remaining > layout.headerBytes) {
    const uint8_t* frame = tag.data() + offset;
    const size_t size = FrameSize(frame, majorVersion);
    // Zero is where the padding starts; a size running past the tag is corrupt, and so is
    // everything after it.
    if (size == 0 || size > remaining - layout.headerBytes) {
      break;
    }
    const std::string_view id(reinterpret_cast<const char*>(frame), layout.idBytes);
    if (const auto use = UseOfFrame(id, majorVersion)) {
      if (const auto text = DecodeFrameText(frame + layout.headerBytes, size)) {
        ApplyFrame(*use, *text, info);
      }
    }
    offset += layout.headerBytes + size;
    remaining -= layout.headerBytes + size;
  }
}

// The whole tag, header included; nothing when the stream is shorter than the tag claims
// or the memory is not there.
std::optional<std::vector<uint8_t>> ReadWholeTag(std::FILE* stream, const uint8_t* header,
                                                 uint32_t bodyBytes) {
  const auto size = StreamSize(stream);
  if (!size || *size < kId3HeaderBytes + static_cast<uint64_t>(bodyBytes)) {
    return std::nullopt;  // refused before allocating for a size that cannot be read
  }
  std::vector<uint8_t> tag;
  try {
    tag.resize(kId3HeaderBytes + bodyBytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::copy_n(header, kId3HeaderBytes, tag.begin());
  if (!ReadExactly(stream, tag.data() + kId3HeaderBytes, bodyBytes)) {
    return std::nullopt;
  }
  return tag;
}

// ---------------------------------------------------------------------------------------
// ID3v1

constexpr size_t kId3v1Bytes = 128;
constexpr size_t kId3v1TextBytes = 30;
constexpr size_t kId3v1TitleOffset = 3;
constexpr size_t kId3v1ArtistOffset = 33;
constexpr size_t kId3v1AlbumOffset = 63;
constexpr size_t kId3v1YearOffset = 93;
constexpr size_t kId3v1YearBytes = 4;
constexpr size_t kId3v1CommentOffset = 97;
constexpr size_t kId3v11CommentBytes = 28;
constexpr size_t kId3v11MarkerOffset = 125;
constexpr size_t kId3v11TrackOffset = 126;
constexpr size_t kId3v1GenreOffset = 127;

// A fixed-width text: up to its first zero byte, trailing spaces removed.
std::u16string Id3v1Text(const uint8_t* bytes, size_t width) {
  size_t length = static_cast<size_t>(std::find(bytes, bytes + width, 0) - bytes);
  while (length > 0 && bytes[length - 1] == ' ') {
    --length;
  }
  return DecodeWindows1252(bytes, length);
}

// ---------------------------------------------------------------------------------------
// Vorbis comments

constexpr size_t kCommentSlotUnits = 64;

// The comment names used, in the order of their slots.
enum CommentSlot : size_t {
  kTrackSlot,
  kTitleSlot,
  kArtistSlot,
  kAlbumSlot,
  kGenreSlot,
  kCommentSlot,
  kSlotCount
};
constexpr std::string_view kCommentNames[kSlotCount] = {"TRACKNUMBER", "TITLE", "ARTIST",
                                                        "ALBUM",       "GENRE", "COMMENT"};

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

std::optional<size_t> SlotOfName(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  for (size_t slot = 0; slot < kSlotCount; ++slot) {
    if (upper == kCommentNames[slot]) {
      return slot;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// UTF-8

// Lead bytes: 0xxxxxxx, 110xxxxx, 111xxxxx; 10xxxxxx only continues a character.
constexpr uint8_t kUtf8TwoByteMask = 0xE0;
constexpr uint8_t kUtf8TwoByteLead = 0xC0;
constexpr uint8_t kUtf8ContinuationMask = 0xC0;
constexpr uint8_t kUtf8Continuation = 0x80;
constexpr uint8_t kUtf8ContinuationBits = 0x3F;
constexpr uint8_t kUtf8TwoByteLeadBits = 0x1F;
constexpr uint8_t kAsciiLimit = 0x80;

// Bytes in the character that lead starts; 0 when lead cannot start one.
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < kAsciiLimit) {
    return 1;
  }
  if ((lead & kUtf8ContinuationMask) == kUtf8Continuation) {
    return 0;
  }
  return (lead & kUtf8TwoByteMask) == kUtf8TwoByteLead ? 2 : 3;
}

char16_t Utf8Character(const uint8_t* bytes, size_t count) {
  switch (count) {
    case 1:
      return bytes[0];
    case 2:
      return static_cast<char16_t>((bytes[0] & kUtf8TwoByteLeadBits) * 64 +
                                   (bytes[1] & kUtf8ContinuationBits));
    default:
      // The lead's bits above the low four fall out of the 16-bit result.
      return static_cast<char16_t>(bytes[0] * 4096 + (bytes[1] & kUtf8ContinuationBits) * 64 +
                                   (bytes[2] & kUtf8ContinuationBits));
  }
}

}  // namespace

size_t DecodeUtf8(const uint8_t* bytes, size_t length, char16_t* destination, size_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  size_t written = 0;
  size_t at = 0;
  while (written + 1 < capacity && at < length && bytes[at] != 0) {
    const size_t count = Utf8SequenceLength(bytes[at]);
    // A stray continuation byte, or a character cut off by the end of the text, ends it.
    if (count == 0 || count > length - at ||
        std::find(bytes + at + 1, bytes + at + count, 0) != bytes + at + count) {
      break;
    }
    destination[written++] = Utf8Character(bytes + at, count);
    at += count;
  }
  destination[written] = u'\0';
  return written;
}

std::u16string DecodeWindows1252(const uint8_t* bytes, size_t length) {
  std::u16string text;
  for (size_t i = 0; i < length && bytes[i] != 0; ++i) {
    text.push_back(FromWindows1252(bytes[i]));
  }
  return text;
}

bool ReadId3v2(std::FILE* stream, TrackInfo& info) {
  const StreamPositionKeeper keeper(stream);
  uint8_t header[kId3HeaderBytes];
  if (!keeper.Valid() || fseeko(stream, 0, SEEK_SET) != 0 ||
      !ReadExactly(stream, header, sizeof header) || std::memcmp(header, "ID3", 3) != 0) {
    return false;
  }
  const uint8_t majorVersion = header[kId3MajorVersionOffset];
  if (majorVersion > kId3MaxMajorVersion) {
    return false;
  }
  const uint32_t bodyBytes = ReadSynchsafe(header + kId3SizeOffset);
  const FrameLayout& layout = majorVersion < kId3FirstFourByteIdVersion ? kV22Layout : kV23Layout;
  if (kId3HeaderBytes + bodyBytes < layout.minTagBytes) {
    return false;
  }
  const auto tag = ReadWholeTag(stream, header, bodyBytes);
  if (!tag) {
    return false;
  }
  WalkFrames(*tag, majorVersion, layout, info);
  return true;
}

bool ReadId3v1(std::FILE* stream, TrackInfo& info) {
  const StreamPositionKeeper keeper(stream);
  uint8_t tag[kId3v1Bytes];
  // Seeking before the start fails, so a file shorter than the tag is refused here.
  if (!keeper.Valid() || fseeko(stream, -static_cast<off_t>(kId3v1Bytes), SEEK_END) != 0 ||
      !ReadExactly(stream, tag, sizeof tag) || std::memcmp(tag, "TAG", 3) != 0) {
    return false;
  }
  info.year = ParseNumber(DecodeWindows1252(tag + kId3v1YearOffset, kId3v1YearBytes));
  SetField(info.title, Id3v1Text(tag + kId3v1TitleOffset, kId3v1TextBytes));
  SetField(info.artist, Id3v1Text(tag + kId3v1ArtistOffset, kId3v1TextBytes));
  SetField(info.album, Id3v1Text(tag + kId3v1AlbumOffset, kId3v1TextBytes));
  size_t commentBytes = kId3v1TextBytes;
  if (tag[kId3v11MarkerOffset] == 0) {  // ID3v1.1: the comment's last two bytes hold a track
    info.track = tag[kId3v11TrackOffset];
    commentBytes = kId3v11CommentBytes;
  }
  SetField(info.comment, Id3v1Text(tag + kId3v1CommentOffset, commentBytes));
  const uint8_t genre = tag[kId3v1GenreOffset];
  SetField(info.genre, genre < kGenreCount ? kGenreNames[genre] : std::u16string_view());
  return true;
}

bool ReadId3(const std::u16string& path, TrackInfo& info) {
  if (path.empty()) {
    return false;
  }
  const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(ToUtf8(path).c_str(), "rb"));
  return stream != nullptr && (ReadId3v2(stream.get(), info) || ReadId3v1(stream.get(), info));
}

bool ReadVorbisComments(const std::u16string& path, TrackInfo& info) {
  if (!OggTest(path)) {
    return false;
  }
  auto file = OggOpen(path);
  if (!file) {
    return false;
  }
  char16_t slots[kSlotCount][kCommentSlotUnits] = {};
  for (const std::string_view comment : OggComments(file.get())) {
    const size_t equals = comment.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    if (const auto slot = SlotOfName(comment.substr(0, equals))) {
      const std::string_view value = comment.substr(equals + 1);
      DecodeUtf8(reinterpret_cast<const uint8_t*>(value.data()), value.size(), slots[*slot],
                 kCommentSlotUnits);
    }
  }
  file.reset();  // closes the file before the record is filled
  const auto slotText = [&slots](size_t slot) {
    return TerminatedText(slots[slot], kCommentSlotUnits);
  };
  info.track = ParseNumber(slotText(kTrackSlot));
  SetField(info.title, slotText(kTitleSlot));
  SetField(info.artist, slotText(kArtistSlot));
  SetField(info.album, slotText(kAlbumSlot));
  SetField(info.comment, slotText(kCommentSlot));
  SetField(info.genre, slotText(kGenreSlot));
  return true;
}

}  // namespace qv
