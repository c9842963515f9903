#pragma once

#include "app/ApplicationUi.h"

namespace qv {

class PlayerEngine;

// The program's SongInfoSource: labels from the engine's tag readers or the file name, and
// the cover picture found beside the song.
class EngineSongInfo : public SongInfoSource {
 public:
  explicit EngineSongInfo(PlayerEngine& engine) : engine_(engine) {}
  SongLabels MakeSongLabels(const std::u16string& path, bool readTags) override;
  std::u16string FindAlbumArt(const std::u16string& path, const std::u16string& album) override;

 private:
  PlayerEngine& engine_;
};

}  // namespace qv
