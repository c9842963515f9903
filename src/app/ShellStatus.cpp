#include "app/ShellStatus.h"

#include "platform/RegistryStore.h"

namespace qv {
namespace {

constexpr std::u16string_view kStateKey = u"System\\State\\Quorvane";
constexpr std::u16string_view kHomeKey = u"Software\\Microsoft\\CHome\\CPQuorvane";
constexpr std::u16string_view kHomePageKey = u"Software\\Microsoft\\CHome\\CPQuorvane\\Page0";
constexpr std::u16string_view kNoCoverName = u"(none)";
constexpr std::u16string_view kLaunchText = u"Launch Quorvane";
constexpr uint32_t kLoadedIsCurrentBit = 1;
constexpr uint32_t kPlayingBit = 2;

}  // namespace

ShellStatus::ShellStatus(RegistryStore& registry, std::u16string appFolder)
    : registry_(registry), appFolder_(std::move(appFolder)) {}

uint32_t ShellStatus::PlayStatusFor(bool loadedIsCurrent, bool playing) {
  return (loadedIsCurrent ? kLoadedIsCurrentBit : 0) | (playing ? kPlayingBit : 0);
}

bool ShellStatus::HomePluginKeyExists() {
  RegistryKey key;
  return registry_.OpenKey(RegistryRoot::LocalMachine, kHomeKey, key);
}

std::u16string ShellStatus::ResourcePath(std::u16string_view name) const {
  return appFolder_ + u"res/" + std::u16string(name);
}

std::u16string ShellStatus::StatePicture(PlayerState state, bool loadedIsCurrent) const {
  if (state != PlayerState::Playing) {
    return ResourcePath(u"Paused.png");
  }
  return ResourcePath(loadedIsCurrent ? u"Playing.png" : u"Queued.png");
}

void ShellStatus::PublishRunning(uint32_t value, bool evenIfNotPublishing) {
  if (!publishSongInfo_ && !evenIfNotPublishing) {
    return;
  }
  RegistryKey key;
  if (registry_.CreateKey(RegistryRoot::LocalMachine, kStateKey, key)) {
    key.WriteNumber(u"Running", value);
  }
}

void ShellStatus::PublishSong(const PublishedSong& song, uint32_t playStatus,
                              PlayerState engineState, bool loadedIsCurrent) {
  if (publishSongInfo_) {
    RegistryKey key;
    if (registry_.CreateKey(RegistryRoot::LocalMachine, kStateKey, key)) {
      registry_.BeginGroup();
      key.WriteString(u"SongTitle", song.title);
      key.WriteString(u"SongArtist", song.artist);
      key.WriteNumber(u"MusicCode", static_cast<uint32_t>(song.musicCode));
      key.WriteNumber(u"PlayStatus", playStatus);
      key.WriteString(u"AlbumArtFilename",
                      song.albumArtPath.empty() ? kNoCoverName : song.albumArtPath);
      registry_.EndGroup();
    }
  }
  if (!homePluginPresent_) {
    return;
  }
  RegistryKey page;
  if (registry_.CreateKey(RegistryRoot::LocalMachine, kHomePageKey, page)) {
    registry_.BeginGroup();
    page.WriteString(u"TEXT1", song.title);
    page.WriteString(u"TEXT2", song.artist);
    page.WriteString(u"State", StatePicture(engineState, loadedIsCurrent));
    page.WriteString(u"Album",
                     song.albumArtPath.empty() ? ResourcePath(u"NoCover.png") : song.albumArtPath);
    registry_.EndGroup();
  }
  TouchHomeScreen();
}

void ShellStatus::PublishPlayState(PlayerState newState, uint32_t playStatus,
                                   bool loadedIsCurrent) {
  if (publishSongInfo_ && newState != PlayerState::Starting) {
    RegistryKey key;
    if (registry_.CreateKey(RegistryRoot::LocalMachine, kStateKey, key)) {
      key.WriteNumber(u"PlayStatus", playStatus);
    }
  }
  if (!homePluginPresent_) {
    return;
  }
  RegistryKey page;
  if (registry_.OpenKey(RegistryRoot::LocalMachine, kHomePageKey, page)) {
    page.WriteString(u"State", StatePicture(newState, loadedIsCurrent));
  }
  TouchHomeScreen();
}

void ShellStatus::PublishTimes(int32_t elapsedSec, int32_t totalSec) {
  if (!publishSongInfo_) {
    return;
  }
  RegistryKey key;
  if (registry_.CreateKey(RegistryRoot::LocalMachine, kStateKey, key)) {
    registry_.BeginGroup();
    key.WriteNumber(u"TimeElapsed", static_cast<uint32_t>(elapsedSec));
    key.WriteNumber(u"TimeTotal", static_cast<uint32_t>(totalSec));
    registry_.EndGroup();
  }
}

void ShellStatus::PublishExit() {
  if (!homePluginPresent_) {
    return;
  }
  RegistryKey page;
  if (registry_.CreateKey(RegistryRoot::LocalMachine, kHomePageKey, page)) {
    registry_.BeginGroup();
    page.WriteString(u"TEXT1", kLaunchText);
    page.WriteString(u"TEXT2", u"");
    page.WriteString(u"State", ResourcePath(u"Blank.png"));
    page.WriteString(u"Album", ResourcePath(u"NotLoaded.png"));
    registry_.EndGroup();
  }
  TouchHomeScreen();
}

void ShellStatus::TouchHomeScreen() {
  RegistryKey key;
  if (!registry_.OpenKey(RegistryRoot::LocalMachine, kHomeKey, key)) {
    return;
  }
  uint32_t updated = 0;
  const bool read = key.ReadNumber(u"Updated", updated);
  key.WriteNumber(u"Updated", read && updated == 0 ? 1 : 0);
}

}  // namespace qv
