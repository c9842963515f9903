#pragma once

#include <cstdint>
#include <string>

#include "audio/EngineTypes.h"

namespace qv {

class RegistryPublisher;
class RegistryStore;

// What the shell is told about the song on show.
struct PublishedSong {
  std::u16string title;
  std::u16string artist;
  std::u16string albumArtPath;  // empty when the song has no cover picture
  int32_t musicCode = 0;        // the song change counter
};

// Publishes the player's state in the registry for other programs: the state values under
// "System\State\Quorvane" (when the settings allow it) and the page of a home-screen plug-in
// under "Software\Microsoft\CHome\CPQuorvane" (when that key exists). The writes go through
// the publisher, so that they never hold up the caller; reads use the registry directly. Every
// registry failure is silent: the player goes on.
class ShellStatus {
 public:
  ShellStatus(RegistryStore& registry, RegistryPublisher& publisher, std::u16string appFolder);

  // Whether the state values are written (publishSongInfo) and whether the home-screen
  // page is (the plug-in's key exists).
  void SetPublishSongInfo(bool on) { publishSongInfo_ = on; }
  void SetHomePluginPresent(bool present) { homePluginPresent_ = present; }
  bool HomePluginKeyExists();

  // Running = value; Running = 0 at exit is written whatever the settings say.
  void PublishRunning(uint32_t value, bool evenIfNotPublishing = false);
  void PublishSong(const PublishedSong& song, uint32_t playStatus, PlayerState engineState,
                   bool loadedIsCurrent);
  void PublishPlayState(PlayerState newState, uint32_t playStatus, bool loadedIsCurrent);
  void PublishTimes(int32_t elapsedSec, int32_t totalSec);
  void PublishExit();
  // Flips the home-screen page's "Updated" counter so the plug-in reloads the page.
  void TouchHomeScreen();

  // PlayStatus: bit 0 the loaded song is the current entry, bit 1 the engine plays.
  static uint32_t PlayStatusFor(bool loadedIsCurrent, bool playing);

 private:
  std::u16string StatePicture(PlayerState state, bool loadedIsCurrent) const;
  std::u16string ResourcePath(std::u16string_view name) const;

  RegistryStore& registry_;
  RegistryPublisher& publisher_;
  std::u16string appFolder_;
  bool publishSongInfo_ = true;
  bool homePluginPresent_ = false;
};

}  // namespace qv
