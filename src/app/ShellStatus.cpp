/*
 * Mirrors the player's state into two places in the registry: a state key for other programs and
 * the page of a home-screen plug-in. Each has its own switch, so either can be written without the
 * other. After handing page values to the publisher, the methods flip a number in the plug-in's
 * main key as the signal to reload. The page switch starts off, and HomePluginKeyExists only
 * reports, so the caller has to pass its answer to SetHomePluginPresent.
 */
#include "app/ShellStatus.h"

#include "platform/RegistryPublisher.h"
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
constexpr bool kCreateKey = true;
constexpr bool kExistingKey = false;

}  // namespace

ShellStatus::ShellStatus(RegistryStore& registry, RegistryPublisher& publisher,
                         std::u16string appFolder)
    : registry_(registry), publisher_(publisher), appFolder_(std::move(appFolder)) {}

uint32_t ShellStatus::PlayStatusFor(bool loadedIsCurrent, bool playing) {
  // A current song that plays gives 1 + 2 = 3; one that plays without being the current entry
  // gives 2.
  return (loadedIsCurrent ? kLoadedIsCurrentBit : 0) | (playing ? kPlayingBit : 0);
}

bool ShellStatus::HomePluginKeyExists() {
  RegistryKey key;
  return registry_.OpenKey(RegistryRoot::LocalMachine, kHomeKey, key);
}

std::u16string ShellStatus::ResourcePath(std::u16string_view name) const {
  // No separator is added before "res/", so the folder must come with its trailing slash.
  return appFolder_ + u"res/" + std::u16string(name);
}

std::u16string ShellStatus::StatePicture(PlayerState state, bool loadedIsCurrent) const {
  // Every state but Playing, Starting included, shows the paused picture. A song that plays
  // without being the current entry shows as queued.
  if (state != PlayerState::Playing) {
    return ResourcePath(u"Paused.png");
  }
  return ResourcePath(loadedIsCurrent ? u"Playing.png" : u"Queued.png");
}

void ShellStatus::PublishRunning(uint32_t value, bool evenIfNotPublishing) {
  if (!publishSongInfo_ && !evenIfNotPublishing) {
    return;
  }
  publisher_.WriteValues(RegistryRoot::LocalMachine, kStateKey, kCreateKey,
                         {RegistryValueWrite::Number(u"Running", value)});
}

void ShellStatus::PublishSong(const PublishedSong& song, uint32_t playStatus,
                              PlayerState engineState, bool loadedIsCurrent) {
  // No early return here, because the home-screen page below depends on its own switch.
  if (publishSongInfo_) {
    publisher_.WriteValues(
        RegistryRoot::LocalMachine, kStateKey, kCreateKey,
        {RegistryValueWrite::String(u"SongTitle", song.title),
         RegistryValueWrite::String(u"SongArtist", song.artist),
         RegistryValueWrite::Number(u"MusicCode", static_cast<uint32_t>(song.musicCode)),
         RegistryValueWrite::Number(u"PlayStatus", playStatus),
         RegistryValueWrite::String(u"AlbumArtFilename",
                                    song.albumArtPath.empty() ? kNoCoverName : song.albumArtPath)});
  }
  if (!homePluginPresent_) {
    return;
  }
  publisher_.WriteValues(
      RegistryRoot::LocalMachine, kHomePageKey, kCreateKey,
      {RegistryValueWrite::String(u"TEXT1", song.title),
       RegistryValueWrite::String(u"TEXT2", song.artist),
       RegistryValueWrite::String(u"State", StatePicture(engineState, loadedIsCurrent)),
       RegistryValueWrite::String(u"Album", song.albumArtPath.empty() ? ResourcePath(u"NoCover.png")
                                                                      : song.albumArtPath)});
  // Comes after the page values, so that the reload is not requested before they are handed over.
  TouchHomeScreen();
}

void ShellStatus::PublishPlayState(PlayerState newState, uint32_t playStatus,
                                   bool loadedIsCurrent) {
  // Starting leaves the stored PlayStatus as it was, but the page below still gets its picture.
  if (publishSongInfo_ && newState != PlayerState::Starting) {
    publisher_.WriteValues(RegistryRoot::LocalMachine, kStateKey, kCreateKey,
                           {RegistryValueWrite::Number(u"PlayStatus", playStatus)});
  }
  if (!homePluginPresent_) {
    return;
  }
  // Replaces the picture alone; the texts and the cover stay as PublishSong left them. Unlike the
  // other page writes, this one does not ask for the key to be created.
  publisher_.WriteValues(
      RegistryRoot::LocalMachine, kHomePageKey, kExistingKey,
      {RegistryValueWrite::String(u"State", StatePicture(newState, loadedIsCurrent))});
  TouchHomeScreen();
}

void ShellStatus::PublishTimes(int32_t elapsedSec, int32_t totalSec) {
  if (!publishSongInfo_) {
    return;
  }
  publisher_.WriteValues(
      RegistryRoot::LocalMachine, kStateKey, kCreateKey,
      {RegistryValueWrite::Number(u"TimeElapsed", static_cast<uint32_t>(elapsedSec)),
       RegistryValueWrite::Number(u"TimeTotal", static_cast<uint32_t>(totalSec))});
}

// Turns the page into a launch prompt. The state key is not touched here; Running = 0 needs a
// separate PublishRunning call.
void ShellStatus::PublishExit() {
  if (!homePluginPresent_) {
    return;
  }
  publisher_.WriteValues(
      RegistryRoot::LocalMachine, kHomePageKey, kCreateKey,
      {RegistryValueWrite::String(u"TEXT1", kLaunchText), RegistryValueWrite::String(u"TEXT2", u""),
       RegistryValueWrite::String(u"State", ResourcePath(u"Blank.png")),
       RegistryValueWrite::String(u"Album", ResourcePath(u"NotLoaded.png"))});
  TouchHomeScreen();
}

void ShellStatus::TouchHomeScreen() {
  // The number lies in the plug-in's main key, not under Page0. The presence switch is not tested
  // here, so that is up to the caller.
  publisher_.FlipNumber(RegistryRoot::LocalMachine, kHomeKey, u"Updated");
}

}  // namespace qv
