#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "quorvane/decoder_plugin.h"

namespace qv {

// The labels shown for a song.
struct SongLabels {
  std::u16string artist;
  std::u16string title;
  std::u16string album;
};

// Reads a song's tags into a cleared TrackInfo; false when the song has none to give.
using TrackInfoReader = std::function<bool(const std::u16string&, TrackInfo&)>;

// Each label holds at most this many characters.
constexpr std::size_t kMaxSongLabelUnits = 254;
// Only this much of a song path is looked at for the file-name labels.
constexpr std::size_t kMaxScannedPathUnits = 260;

// The artist, title and album of a song: from its tags when readTags is set and the tags carry
// all three, otherwise from the file name ("Artist - Title.ext"), with an empty album. Never
// fails. The reader is not called when readTags is off.
SongLabels MakeSongLabels(const std::u16string& path, bool readTags,
                          const TrackInfoReader& readTrackInfo);

// The file-name half of MakeSongLabels.
SongLabels SongLabelsFromFileName(const std::u16string& path);

}  // namespace qv
