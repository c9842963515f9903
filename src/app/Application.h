#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationUi.h"
#include "app/Settings.h"
#include "app/ShellStatus.h"
#include "audio/EngineTypes.h"
#include "playlist/Playlist.h"

namespace qv {

class PlayerEngine;
class RegistryPublisher;
class RegistryStore;
class Skin;

// What the application is built from: the platform services and the user interface it
// talks to. Tests hand in fakes; the program hands in the real ones.
struct ApplicationContext {
  RegistryStore& registry;
  ApplicationUi& ui;
  SongInfoSource& songInfo;
  DeviceServices& device;
  Skin& skin;
  std::function<std::unique_ptr<PlayerEngine>()> createEngine{};
  SongDurationMeter measureSong{};
  // Loads a language file over the built-in English texts; unset, English stays.
  std::function<bool(const std::u16string& path)> loadLanguage{};
  std::u16string programFilePath{};  // the running program's full path
  // Where the registry writes go; unset, they are made at once on registry.
  RegistryPublisher* publisher = nullptr;
  uint32_t randomSeed = 0;  // the shuffle's seed (the tick count at start)
};

// The player's single application object: it owns the settings, the engine and the
// playlist, holds the folders, and carries out the playback operations that screens, keys
// and commands share.
class Application : private PlaylistHost {
 public:
  // Extensions of the built-in decoders, first in the table of supported extensions.
  static constexpr int kBuiltInExtensionCount = 3;
  static constexpr size_t kMaxExtensionUnits = 5;
  static constexpr size_t kFolderValueBytes = 260;  // the registry folder values' buffer

  Application(ApplicationContext context, std::u16string commandLine);
  // Publishes the "not running" home-screen page and restores the display orientation.
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The start-up steps that need the window: Running, the start-up file or the saved
  // playlist, shuffle and repeat flags, the volume, the clock and the sensor timers.
  void StartUserInterface();
  // Stops playback and saves the playlist (with the resume position) and config.dat, as the
  // main window does when it is destroyed. Running = 0 is written whatever the settings.
  void SaveStateAtClose();

  void SelectSong(int32_t index, bool relative) override;
  bool PlayCurrent();
  void StopPlayback() override;
  bool PausePlayback();
  // The selected song becomes the loaded one: played at once while the engine plays, else
  // loaded stopped so that play/pause starts it.
  void LoadSelectedSong();
  void ChangeVolume(int32_t value, bool relative);
  // With "Change system volume" on: the player's own output goes to full and the system
  // mixer's level becomes volumePercent. Nothing otherwise.
  void ApplySystemVolume();
  void OnSongEnded();
  // WM_PLAYER_NEXT: the song queued after the loaded one is heard now.
  void OnNextSongStarted();
  // Tells the engine which song follows the loaded one, for gapless playback; called when
  // the list, the selection, shuffle or repeat change.
  void QueueFollowingSong();
  void OnPlayerStateChanged(PlayerState state);
  void UpdateListButtons() override;
  void SetDisplayPower(int state);
  bool IsDisplayOn();
  // The device can lock the player's keys while the display is off (keyLockSupported).
  bool KeyLockSupported() { return context_.device.KeyLockSupported(); }
  // Timer 110: the keys unlock once the display is on again.
  void OnKeyLockTimer();

  const std::u16string& CommandLine() const { return commandLine_; }
  const std::u16string& AppFolder() const { return appFolder_; }
  const std::u16string& SkinsPath() const { return skinsPath_; }
  const std::u16string& FilesPath() const { return filesPath_; }
  const std::u16string& LangsPath() const { return langsPath_; }
  const std::vector<std::u16string>& SupportedExtensions() const override {
    return supportedExtensions_;
  }
  Settings& GetSettings() { return settings_; }
  PlayerEngine& Engine() { return *engine_; }
  RegistryStore& Registry() { return context_.registry; }
  Playlist& GetPlaylist() { return *playlist_; }
  ShellStatus& Status() { return status_; }
  PlaybackLink& Playback() override { return link_; }
  int32_t SongChangeCounter() const { return songChangeCounter_; }
  int InitialOrientation() const { return initialOrientation_; }
  bool HomePluginPresent() const { return homePluginPresent_; }
  bool KeysLocked() const { return keysLocked_; }
  std::u16string PlaylistFilePath() const { return filesPath_ + u"playlist.qpl"; }
  std::u16string SettingsFilePath() const { return filesPath_ + u"config.dat"; }

 private:
  void ReadFolders();
  void FillDefaultFolders();
  void BuildSupportedExtensions();
  void LoadLanguage();
  void OpenStartupFileOrPlaylist();
  RegistryPublisher& Publisher();
  void LoadSavedPlaylist();
  bool ShuffleOn() const override { return settings_.shuffle != 0; }
  bool RememberPosition() const override { return settings_.rememberPosition != 0; }
  bool LoadedIsCurrent() const;
  bool EngineIsPlaying() const;
  uint32_t PlayStatus() const;
  void ShowSongOnSkin(const std::u16string& title, const std::u16string& artist);
  void SetPlayingFlag(bool on);
  int32_t ListPosition() const;
  int32_t FollowingIndex() const;

  ApplicationContext context_;
  std::u16string commandLine_;
  std::u16string appFolder_;
  std::unique_ptr<PlayerEngine> engine_;
  int32_t songChangeCounter_ = 0;
  int initialOrientation_ = 0;
  Settings settings_;
  std::unique_ptr<Playlist> playlist_;
  std::u16string skinsPath_;
  std::u16string filesPath_;
  std::u16string langsPath_;
  std::vector<std::u16string> supportedExtensions_;
  bool keysLocked_ = false;
  std::vector<std::u16string> folderNotices_;  // shown once the window exists
  PlaybackLink link_;
  bool homePluginPresent_ = false;
  bool playlistUnreadable_ = false;  // playlist.qpl is there but could not be read
  std::unique_ptr<RegistryPublisher> ownPublisher_;  // when the context brings none
  ShellStatus status_;
};

}  // namespace qv
