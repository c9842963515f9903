/*
 * Forwards both song lookups to free functions of the same names, lending the label maker the
 * engine's tag reader as a callback bound to this object.
 */
#include "app/SongInfo.h"

#include "audio/PlayerEngine.h"
#include "skin/AlbumArt.h"

namespace qv {

SongLabels EngineSongInfo::MakeSongLabels(const std::u16string& path, bool readTags) {
  return qv::MakeSongLabels(path, readTags, [this](const std::u16string& song, TrackInfo& info) {
    return engine_.ReadTrackInfo(song, info);
  });
}

std::u16string EngineSongInfo::FindAlbumArt(const std::u16string& path,
                                            const std::u16string& album) {
  return qv::FindAlbumArt(path, album);
}

}  // namespace qv
