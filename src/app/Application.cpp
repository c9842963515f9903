#include "app/Application.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/ListeningPreferences.h"
#include "app/ShippedCopies.h"
#include "app/UserFolders.h"
#include "audio/PlayerEngine.h"
#include "audio/PluginHost.h"
#include "platform/RegistryPublisher.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "resources/BuiltInStrings.h"
#include "settings/FileAssociations.h"
#include "skin/Skin.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

constexpr std::u16string_view kBuiltInExtensions[] = {u"mp3", u"ogg", u"wav"};
constexpr std::u16string_view kSkinExtension = u".sk2";
constexpr int32_t kMaxVolumePercent = 100;
constexpr uint32_t kChannelLevelMax = 0xFFFF;
constexpr int kDisplayOn = 1;
constexpr int kDisplayOff = 4;
constexpr int32_t kMsPerSecond = 1000;

enum OpenAction : int32_t { kAppendToSaved = 0, kFileAlone = 1, kFileFolder = 2 };

// Said when playlist.qpl exists but cannot be read; the file is left as it is.
constexpr char kPlaylistUnreadable[] =
    "The playlist file %s could not be read (%s). Quorvane will use an empty playlist and "
    "leaves the file as it is.";
constexpr size_t kMessageRoom = 4096;  // the path and the reason

// Makes a folder for the program's files when it is missing; false when it cannot be made or
// written to.
bool MakeWritableFolder(const std::u16string& folder) {
  namespace fs = std::filesystem;
  const fs::path path(ToUtf8(folder));
  std::error_code error;
  fs::create_directories(path, error);
  return fs::is_directory(path, error) && ::access(path.c_str(), W_OK) == 0;
}

std::u16string CannotSaveNotice(const std::u16string& named, const std::u16string& used) {
  return u"Quorvane cannot save its settings and playlist in " + named +
         u" (the registry's FilesPath), so it saves them in " + used + u" instead.";
}

std::u16string NoHomeNotice(const std::u16string& temporary) {
  return u"HOME is not set, so Quorvane keeps its settings, skins and languages in the private "
         u"folder " +
         temporary + u" for this session only.";
}

}  // namespace

Application::Application(ApplicationContext context, std::u16string commandLine)
    : context_(std::move(context)),
      commandLine_(std::move(commandLine)),
      appFolder_(FolderPart(context_.programFilePath)),
      ownPublisher_(context_.publisher != nullptr
                        ? nullptr
                        : std::make_unique<ImmediateRegistryPublisher>(context_.registry)),
      status_(context_.registry,
              context_.publisher != nullptr ? *context_.publisher : *ownPublisher_, appFolder_) {
  ReadFolders();
  FillDefaultFolders();
  engine_ = context_.createEngine();
  BuildSupportedExtensions();
  link_ = PlaybackLink{};
  LoadSettingsOrDefaults(settings_, SettingsFilePath());
  if (settings_.usingDefaults) {
    // The media browser starts in the user's music folder; the root stays reachable.
    SetFieldText(settings_.browserFolder, MusicFolder());
  }
  ApplySystemVolume();
  LoadLanguage();
  homePluginPresent_ = status_.HomePluginKeyExists();
  status_.SetHomePluginPresent(homePluginPresent_);
  status_.SetPublishSongInfo(settings_.publishSongInfo != 0);
  if (!context_.device.SensorPresent()) {
    settings_.shakeEnabled = 0;
    settings_.autoOrientation = 0;
  }
  initialOrientation_ = context_.device.Orientation();
  playlist_ = std::make_unique<Playlist>(static_cast<PlaylistHost&>(*this), context_.measureSong,
                                         context_.randomSeed);
}

Application::~Application() {
  if (homePluginPresent_) {
    status_.PublishExit();
  }
  context_.device.SetOrientation(initialOrientation_);
}

void Application::ReadFolders() {
  RegistryKey key;
  if (!context_.registry.OpenKey(RegistryRoot::LocalMachine, kPlayerKey, key)) {
    return;
  }
  // Each value must fit a buffer of 260 bytes; a longer one is not read and the default
  // folder is used. A value without the closing separator names the same folder.
  std::u16string value;
  if (key.ReadString(u"SkinsPath", kFolderValueBytes, value)) {
    skinsPath_ = AsFolder(value);
  }
  if (key.ReadString(u"FilesPath", kFolderValueBytes, value)) {
    filesPath_ = AsFolder(value);
  }
  if (key.ReadString(u"LangsPath", kFolderValueBytes, value)) {
    langsPath_ = AsFolder(value);
  }
}

void Application::FillDefaultFolders() {
  // A program folder the user cannot write to (a system-wide install) keeps only what the
  // program ships; the user's files live in the user's own folders.
  const bool portable = ::access(ToUtf8(appFolder_).c_str(), W_OK) == 0;
  UserFolders user;
  const auto userFolder = [&](std::u16string folder) {
    return folder.empty() ? appFolder_ : folder;  // not even a private folder could be made
  };
  if (skinsPath_.empty()) {
    skinsPath_ = portable ? appFolder_ + u"skins/" : userFolder(user.DataFolder(u"skins/"));
    if (!portable) {
      UpdateShippedCopies(appFolder_ + u"skins/", skinsPath_);
    }
  }
  std::u16string unusableFilesPath;
  if (!filesPath_.empty() && !MakeWritableFolder(filesPath_)) {
    unusableFilesPath = filesPath_;
    filesPath_.clear();
  }
  if (filesPath_.empty()) {
    filesPath_ = portable ? appFolder_ : userFolder(user.ConfigFolder());
    MakeWritableFolder(filesPath_);
  }
  if (!unusableFilesPath.empty()) {
    folderNotices_.push_back(CannotSaveNotice(unusableFilesPath, filesPath_));
  }
  if (langsPath_.empty()) {
    langsPath_ = portable ? appFolder_ + u"lang/" : userFolder(user.DataFolder(u"lang/"));
    if (!portable) {
      UpdateShippedCopies(appFolder_ + u"lang/", langsPath_);
    }
  }
  if (!user.TemporaryFolder().empty()) {
    folderNotices_.push_back(NoHomeNotice(user.TemporaryFolder()));
  }
}

void Application::BuildSupportedExtensions() {
  supportedExtensions_.assign(std::begin(kBuiltInExtensions), std::end(kBuiltInExtensions));
  for (int plugin = 0; plugin < engine_->GetPluginCount(); ++plugin) {
    // An extension longer than its 5-unit slot cannot be matched as written: it is left out
    // rather than cut into another extension.
    for (std::u16string& extension :
         PluginExtensions(*engine_->GetPluginTable(plugin), kMaxExtensionUnits)) {
      supportedExtensions_.push_back(std::move(extension));
    }
  }
}

void Application::ApplySystemVolume() {
  if (!settings_.useSystemVolume) {
    return;
  }
  const uint32_t system = engine_->GetVolume(true);
  settings_.volumePercent =
      static_cast<int32_t>((system & kChannelLevelMax) * kMaxVolumePercent / kChannelLevelMax);
  engine_->SetVolume(kFullVolume, false);
}

void Application::LoadLanguage() {
  const std::u16string name = FieldText(settings_.languageFile);
  if (!name.empty() && context_.loadLanguage) {
    context_.loadLanguage(langsPath_ + name);
  }
}

// ---------------------------------------------------------------------------------------
// Start-up and close

void Application::StartUserInterface() {
  // Told once, now that there is a window to tell it in.
  for (const std::u16string& notice : folderNotices_) {
    context_.ui.ShowMessageBox(notice, GetUiString(kStrMessage), MessageIcon::Information);
  }
  folderNotices_.clear();
  status_.PublishRunning(1);
  OpenStartupFileOrPlaylist();
  if (settings_.usingDefaults) {
    // The first start: associations in the older layout are given back.
    Publisher().Run([program = context_.programFilePath](RegistryStore& store) {
      FileAssociations(store, program).CleanLegacyAssociations();
    });
  }
  context_.skin.SetElementFlag(kFlagShuffle, settings_.shuffle != 0);
  context_.skin.SetElementFlag(kFlagRepeat, settings_.repeat != 0);
  playlist_->RebuildShuffle();
  ChangeVolume(settings_.volumePercent, false);
  context_.ui.StartTimer(kTimerClock, kClockPeriodMs);
  context_.ui.UpdateTimeDisplay(true);
  if (settings_.shakeEnabled || settings_.autoOrientation) {
    context_.ui.StartTimer(kTimerSensor, kSensorPeriodMs);
  }
}

RegistryPublisher& Application::Publisher() {
  return context_.publisher != nullptr ? *context_.publisher : *ownPublisher_;
}

void Application::LoadSavedPlaylist() {
  const std::u16string path = PlaylistFilePath();
  const PlaylistReadResult result = playlist_->LoadPlaylist(path);
  switch (result.status) {
    case PlaylistReadStatus::kRead:
    case PlaylistReadStatus::kMissing:
      return;
    case PlaylistReadStatus::kBroken: {
      // Read in full and found invalid: it can only be given up.
      context_.ui.ShowMessageBox(GetUiString(kStrPlaylistBroken), GetUiString(kStrError),
                                 MessageIcon::Error);
      std::error_code error;
      std::filesystem::remove(std::filesystem::path(ToUtf8(path)), error);
      return;
    }
    case PlaylistReadStatus::kUnreadable: {
      // Perhaps whole but out of reach: kept, and not replaced by an empty list at close.
      playlistUnreadable_ = true;
      char text[sizeof kPlaylistUnreadable + kMessageRoom];
      std::snprintf(text, sizeof text, kPlaylistUnreadable, ToUtf8(path).c_str(),
                    std::strerror(result.error));
      context_.ui.ShowMessageBox(FromUtf8(text), GetUiString(kStrError), MessageIcon::Error);
      return;
    }
  }
}

void Application::OpenStartupFileOrPlaylist() {
  const std::u16string path = QuotedText(commandLine_);
  if (path.empty() || EndsWithNoCase(path, kSkinExtension)) {
    LoadSavedPlaylist();
    // "Play song when start": the saved playlist plays at once, from the remembered position
    // when there is one.
    if (settings_.playOnStart && playlist_->Count() > 0) {
      PlayCurrent();
    }
    return;
  }
  switch (settings_.openActionNotRunning) {
    case kAppendToSaved:
      LoadSavedPlaylist();
      SelectSong(playlist_->AppendFile(path), false);
      break;
    case kFileAlone:
      SelectSong(playlist_->AppendFile(path), false);
      break;
    default: {
      const std::u16string folder = FolderPart(path);
      if (settings_.recursiveSearch) {
        playlist_->AddFolderRecursive(folder);
      } else {
        playlist_->AddFolder(folder);
      }
      SelectSong(playlist_->FindEntry(path), false);
      break;
    }
  }
  if (playlist_->Count() > 0) {
    PlayCurrent();
  }
}

void Application::SaveStateAtClose() {
  // The resume record is taken before stopping, which forgets the position.
  const PlaybackLink link = link_;
  const bool resume =
      link.loadedIndex >= 0 && link.loadedDurationSec > 0 && link.playPositionSec > 0;
  StopPlayback();
  status_.PublishRunning(0, true);
  // A playlist file that could not be read is not replaced by the empty list that stood in
  // for it; a list the user built meanwhile is saved.
  if (!playlistUnreadable_ || playlist_->Count() > 0) {
    playlist_->SavePlaylist(PlaylistFilePath(), resume, resume ? link.loadedIndex : 0,
                            resume ? link.playPositionSec : 0);
  }
  engine_->GetEqualizer(settings_.equalizer);
  SaveSettings(settings_, SettingsFilePath());
}

// ---------------------------------------------------------------------------------------
// Playback operations

bool Application::LoadedIsCurrent() const {
  return link_.loadedIndex == playlist_->currentIndex;
}

bool Application::EngineIsPlaying() const {
  return engine_->GetState() == PlayerState::Playing;
}

uint32_t Application::PlayStatus() const {
  return ShellStatus::PlayStatusFor(LoadedIsCurrent(), EngineIsPlaying());
}

void Application::ShowSongOnSkin(const std::u16string& title, const std::u16string& artist) {
  context_.skin.SetTextSlot(kTextSlotTitle, title);
  context_.skin.SetTextSlot(kTextSlotArtist, artist);
}

void Application::SetPlayingFlag(bool on) {
  context_.skin.SetElementFlag(kFlagPlaying, on);
}

void Application::SelectSong(int32_t index, bool relative) {
  PublishedSong song;
  if (playlist_->Count() == 0) {
    link_ = PlaybackLink{};
    song.title = GetUiString(kStrEmptyPlaylist);
    song.artist = GetUiString(kStrUnknownArtist);
    ShowSongOnSkin(song.title, song.artist);
    playlist_->albumArtPath.clear();
    SetPlayingFlag(false);
  } else {
    playlist_->MoveCurrent(index, relative, settings_.shuffle != 0);
    const std::u16string& path = playlist_->Entry(playlist_->currentIndex).path;
    const SongLabels labels = context_.songInfo.MakeSongLabels(path, settings_.readId3Tags != 0);
    playlist_->albumArtPath =
        settings_.showAlbumArt ? context_.songInfo.FindAlbumArt(path, labels.album) : u"";
    song.title = labels.title;
    song.artist = labels.artist;
    ShowSongOnSkin(song.title, song.artist);
    SetPlayingFlag(LoadedIsCurrent() && EngineIsPlaying());
    if (link_.loadedIndex == Playlist::kNoIndex) {
      link_.loadedIndex = playlist_->currentIndex;
      playlist_->MeasureLoadedSong();
    }
  }
  ++songChangeCounter_;
  song.musicCode = songChangeCounter_;
  song.albumArtPath = playlist_->albumArtPath;
  status_.PublishSong(song, PlayStatus(), engine_->GetState(), LoadedIsCurrent());
  context_.ui.UpdateTimeDisplay(true);
  UpdateListButtons();
  context_.ui.StartTimer(kTimerAlbumArt, kAlbumArtDelayMs);
  context_.ui.RedrawTitles();
  context_.ui.RefreshBrowserPlaylist();
}

bool Application::PlayCurrent() {
  Playlist& list = *playlist_;
  if (engine_->GetState() == PlayerState::Paused && LoadedIsCurrent()) {
    engine_->Play();
    SetPlayingFlag(true);
    context_.ui.RedrawPlayButton();
    return true;
  }
  if (list.Count() == 0 || !list.IsValidIndex(list.currentIndex)) {
    return false;
  }
  if (engine_->GetState() != PlayerState::Stopped) {
    engine_->Stop();
  }
  engine_->Close();
  list.ClearMarks();
  int failures = 0;
  while (!list.Entry(list.currentIndex).marked) {
    if (engine_->Open(list.Entry(list.currentIndex).path)) {
      break;
    }
    list.SetMarked(list.currentIndex, true);
    ++failures;
    SelectSong(1, true);
  }
  bool result = false;
  if (list.Entry(list.currentIndex).marked) {
    // Every entry failed to open.
    list.ClearPlaylist();
    SetPlayingFlag(false);
  } else {
    if (failures > 0) {
      list.DeleteMarked();
      list.RebuildShuffle();
      // Removing a failed entry that was the loaded song stops and closes the engine, and
      // with it the file just opened: it is opened again, so the song really plays.
      if (engine_->GetDecoderType() == DecoderType::None) {
        engine_->Open(list.Entry(list.currentIndex).path);
      }
    }
    engine_->Play();
    link_.loadedDurationSec = engine_->GetDuration() / kMsPerSecond;
    if (failures == 0 && LoadedIsCurrent() && link_.playPositionSec > 0) {
      engine_->SeekTo(link_.playPositionSec * kMsPerSecond);
    } else {
      link_.playPositionSec = 0;
    }
    context_.ui.UpdateTimeDisplay(true);
    link_.loadedIndex = list.currentIndex;
    SetPlayingFlag(true);
    QueueFollowingSong();
    result = true;
  }
  context_.ui.RedrawPlayButton();
  context_.ui.RefreshBrowserPlaylist();
  return result;
}

void Application::StopPlayback() {
  if (engine_->GetState() != PlayerState::Stopped) {
    engine_->Stop();
  }
  engine_->Close();
  SetPlayingFlag(false);
  link_.playPositionSec = 0;
  context_.ui.UpdateTimeDisplay(true);
  context_.ui.RedrawAll();
  context_.ui.RefreshBrowserPlaylist();
}

void Application::LoadSelectedSong() {
  if (EngineIsPlaying()) {
    PlayCurrent();
    return;
  }
  link_.loadedIndex = playlist_->currentIndex;
  playlist_->MeasureLoadedSong();
  StopPlayback();
}

bool Application::PausePlayback() {
  if (!EngineIsPlaying()) {
    return false;
  }
  engine_->Pause();
  SetPlayingFlag(false);
  context_.ui.RedrawPlayButton();
  return true;
}

void Application::ChangeVolume(int32_t value, bool relative) {
  if (relative) {
    settings_.volumePercent = std::clamp(settings_.volumePercent + value, 0, kMaxVolumePercent);
  } else {
    settings_.volumePercent = value;
  }
  const int32_t percent = settings_.volumePercent;
  context_.skin.SetTextSlot(kTextSlotVolume, FromUtf8(std::to_string(percent) + "%"));
  context_.skin.SetSliderValue(kSliderVolume, percent * 0.01);
  const uint32_t level = static_cast<uint32_t>(percent) * kChannelLevelMax / kMaxVolumePercent;
  engine_->SetVolume((level << 16) | level, settings_.useSystemVolume != 0);
  context_.ui.RedrawSliders();
}

int32_t Application::ListPosition() const {
  return settings_.shuffle ? playlist_->shufflePosition : playlist_->currentIndex;
}

void Application::OnSongEnded() {
  if (LoadedIsCurrent()) {
    if (!settings_.repeat && ListPosition() >= playlist_->Count() - 1) {
      StopPlayback();
      context_.ui.RefreshBrowserPlaylist();
      return;
    }
    link_.playPositionSec = 0;
    SelectSong(1, true);
  }
  // When the user moved the selection away from the loaded song, the selection plays next.
  PlayCurrent();
}

// The engine went on from the loaded song to the one queued after it without a gap. That
// song is the loaded and selected one now, as if the loaded one had ended and it had been
// played; should the list have changed since it was queued, it goes on as after any end.
void Application::OnNextSongStarted() {
  const int32_t following = FollowingIndex();
  if (following == Playlist::kNoIndex ||
      playlist_->Entry(following).path != engine_->GetOpenPath()) {
    OnSongEnded();
    return;
  }
  link_.loadedIndex = following;
  link_.playPositionSec = 0;
  SelectSong(following, false);
  link_.loadedDurationSec = engine_->GetDuration() / kMsPerSecond;
  SetPlayingFlag(EngineIsPlaying());
  context_.ui.UpdateTimeDisplay(true);
  context_.ui.RedrawPlayButton();
  status_.PublishPlayState(engine_->GetState(), PlayStatus(), LoadedIsCurrent());
}

// The entry that plays when the loaded song ends, as OnSongEnded chooses it: the selection
// when it was moved away from the loaded song, else the next in play or shuffle order; none
// after the last one without repeat.
int32_t Application::FollowingIndex() const {
  const Playlist& list = *playlist_;
  if (!list.IsValidIndex(list.currentIndex)) {
    return Playlist::kNoIndex;
  }
  if (!LoadedIsCurrent()) {
    return list.currentIndex;
  }
  if (!settings_.repeat && ListPosition() >= list.Count() - 1) {
    return Playlist::kNoIndex;
  }
  return list.StepFromCurrent(1, settings_.shuffle != 0);
}

void Application::QueueFollowingSong() {
  if (!engine_) {
    return;  // the list is being built before the engine
  }
  const int32_t following = FollowingIndex();
  engine_->SetNextSong(following != Playlist::kNoIndex ? playlist_->Entry(following).path
                                                       : std::u16string{});
}

void Application::OnPlayerStateChanged(PlayerState state) {
  if (state == PlayerState::Playing) {
    context_.ui.StartTimer(kTimerPosition, kPositionPeriodMs);
    context_.ui.StartTimer(kTimerIdleReset, kIdleResetPeriodMs);
  } else {
    context_.ui.StopTimer(kTimerPosition);
    context_.ui.StopTimer(kTimerIdleReset);
  }
  status_.PublishPlayState(state, PlayStatus(), LoadedIsCurrent());
}

void Application::UpdateListButtons() {
  const int32_t count = playlist_->Count();
  const int32_t position = ListPosition();
  context_.skin.SetElementFlag(kFlagPrevious, count == 0 || position == 0);
  context_.skin.SetElementFlag(kFlagNext, count == 0 || position == count - 1);
  context_.ui.RedrawListButtons();
  // The list, the selection or the order changed: so may the song that follows.
  QueueFollowingSong();
}

void Application::SetDisplayPower(int state) {
  if (context_.device.DisplayPowerSupported()) {
    context_.device.SetDisplayPower(state);
  }
  if (state == kDisplayOff && settings_.lockKeysInStandby && KeyLockSupported()) {
    keysLocked_ = true;
    context_.ui.StartTimer(kTimerKeyLock, kKeyLockPeriodMs);
  }
}

bool Application::IsDisplayOn() {
  return !context_.device.DisplayPowerSupported() || context_.device.DisplayPower() == kDisplayOn;
}

void Application::OnKeyLockTimer() {
  if (IsDisplayOn()) {
    keysLocked_ = false;
    context_.ui.StopTimer(kTimerKeyLock);
  }
}

}  // namespace qv
