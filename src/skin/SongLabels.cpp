#include "skin/SongLabels.h"

#include <algorithm>
#include <string_view>

#include "resources/BuiltInStrings.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';
constexpr char16_t kHyphen = u'-';
constexpr char16_t kSpace = u' ';

std::u16string Cut(std::u16string_view text) {
  return std::u16string(text.substr(0, kMaxSongLabelUnits));
}

// A tag field is a fixed buffer whose terminator is not trusted; at most the first
// kMaxSongLabelUnits characters count.
std::u16string_view TagText(const char16_t (&field)[QV_TRACK_TEXT_UNITS]) {
  const char16_t* end = std::find(field, field + kMaxSongLabelUnits, u'\0');
  return std::u16string_view(field, static_cast<std::size_t>(end - field));
}

bool LabelsFromTags(const std::u16string& path, const TrackInfoReader& readTrackInfo,
                    SongLabels& labels) {
  TrackInfo info{};
  if (!readTrackInfo || !readTrackInfo(path, info)) {
    return false;
  }
  const std::u16string_view title = TagText(info.title);
  const std::u16string_view artist = TagText(info.artist);
  const std::u16string_view album = TagText(info.album);
  // Half-filled tags are not mixed with the file name; they are not used at all.
  if (title.empty() || artist.empty() || album.empty()) {
    return false;
  }
  labels = SongLabels{std::u16string(artist), std::u16string(title), std::u16string(album)};
  return true;
}

}  // namespace

SongLabels SongLabelsFromFileName(const std::u16string& path) {
  const std::u16string_view scanned = std::u16string_view(path).substr(0, kMaxScannedPathUnits);
  const std::size_t separator = scanned.rfind(kSeparator);
  const std::size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
  const std::u16string_view name = scanned.substr(nameStart);

  // A dot in a folder name is no extension: the whole name is then the title.
  const std::size_t dot = name.rfind(kDot);
  const std::u16string_view stem = dot == std::u16string_view::npos ? name : name.substr(0, dot);
  // Searching the stem alone leaves out hyphens in folder names and in the extension.
  const std::size_t hyphen = stem.rfind(kHyphen);

  SongLabels labels;
  if (hyphen == std::u16string_view::npos) {
    labels.title = Cut(stem);
    labels.artist = Cut(GetUiString(kStrUnknownArtist));
    return labels;
  }
  std::u16string_view artist = stem.substr(0, hyphen);
  std::u16string_view title = stem.substr(hyphen + 1);
  // Only one space on each side belongs to the "Artist - Title" separator.
  if (!artist.empty() && artist.back() == kSpace) {
    artist.remove_suffix(1);
  }
  if (!title.empty() && title.front() == kSpace) {
    title.remove_prefix(1);
  }
  labels.artist = Cut(artist);
  labels.title = Cut(title);
  return labels;
}

SongLabels MakeSongLabels(const std::u16string& path, bool readTags,
                          const TrackInfoReader& readTrackInfo) {
  SongLabels labels;
  if (readTags && LabelsFromTags(path, readTrackInfo, labels)) {
    return labels;
  }
  return SongLabelsFromFileName(path);
}

}  // namespace qv
