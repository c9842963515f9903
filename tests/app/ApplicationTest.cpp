/*
 * Drives a whole Application, with its playlist, settings and engine, over a fake audio device, a
 * recording user interface and a registry and program folder in a temporary place. Tests lay out
 * songs and registry values, call Make, and then stand in for the main window: the engine posts
 * messages to a queue, and the pump helpers take them out and pass them to the application. Until
 * a helper runs, those messages wait. For a restart, a test saves, drops the application and calls
 * Make again over the same folder and registry.
 */
#include "app/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "audio/FakeAudioDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "skin/Skin.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::FakeAudioDevice;

// A low rate keeps the song files small, and frame counts read as time: kRate * 3 frames last
// three seconds.
constexpr uint32_t kRate = 8000;

// Records what the application asks of its window instead of showing it. A stopped timer is erased
// from timers, so a count of 0 means that the timer is not running now, whether it was stopped or
// never started.
class RecordingUi : public ApplicationUi {
 public:
  void StartTimer(int id, uint32_t periodMs) override { timers[id] = periodMs; }
  void StopTimer(int id) override { timers.erase(id); }
  void ShowMessageBox(std::u16string_view text, std::u16string_view caption,
                      MessageIcon icon) override {
    messages.push_back({std::u16string(text), std::u16string(caption), icon});
  }
  void UpdateTimeDisplay(bool) override { ++timeDisplays; }
  void RedrawPlayButton() override {}
  void RedrawListButtons() override {}
  void RedrawSliders() override {}
  void RedrawTitles() override {}
  void RedrawAll() override {}
  void RefreshBrowserPlaylist() override { ++browserRefreshes; }

  struct Box {
    std::u16string text, caption;
    MessageIcon icon;
  };
  std::map<int, uint32_t> timers;
  std::vector<Box> messages;
  int timeDisplays = 0;
  int browserRefreshes = 0;
};

// Labels from the file name, covers from a fixed table.
class NameLabels : public SongInfoSource {
 public:
  // The labels are made from the file name and the flag is ignored, so the text slots tell which
  // song is shown: b.wav gives the artist "Artist of b.wav".
  SongLabels MakeSongLabels(const std::u16string& path, bool) override {
    return SongLabels{u"Artist of " + FileNamePart(path), FileNamePart(path), u"Album"};
  }
  std::u16string FindAlbumArt(const std::u16string& path, const std::u16string&) override {
    // The count comes first because the index operator would add an empty cover for each path
    // asked about.
    return covers.count(path) ? covers[path] : u"";
  }
  std::map<std::u16string, std::u16string> covers;
};

// Starts with the display in state 1 and with keys that can be locked. The setters only store
// their value, and tests change the public fields directly to play another kind of device.
class FakeDevice : public DeviceServices {
 public:
  bool DisplayPowerSupported() override { return true; }
  void SetDisplayPower(int state) override { power = state; }
  int DisplayPower() override { return power; }
  int Orientation() override { return orientation; }
  void SetOrientation(int o) override { orientation = o; }
  bool SensorPresent() override { return false; }
  bool KeyLockSupported() override { return keyLock; }
  int power = 1;
  bool keyLock = true;
  int orientation = 2;
};

// Holds everything around the application, so a test can drop app_ and build another one that
// finds the same files, registry, skin and recorded messages.
class ApplicationTest : public testing::Test {
 protected:
  ApplicationTest() {
    programFolder_ = folder_.Path("program");
    fs::create_directories(programFolder_);
    // This is an EXPECT because the fatal ASSERT macros return from the function, in a form a
    // constructor does not allow.
    EXPECT_TRUE(registry_.Open(folder_.Path("registry.db").string()));
  }

  // A short 8 kHz PCM song (mono unless told) in the program folder's music folder.
  std::u16string Song(const std::string& name, uint32_t frames = kRate / 2, uint16_t channels = 1) {
    const fs::path dir = programFolder_ / "music";
    fs::create_directories(dir);
    // Samples are 16 bits wide, so the default half second in mono takes 4000 * 2 = 8000 bytes.
    // The constant byte is not zero, so the samples are not digital silence.
    std::vector<uint8_t> samples(frames * 2 * channels, 0x10);
    RiffBuilder().FmtPcm(channels, kRate, 16).Data(samples).WriteTo((dir / name).string());
    return FromUtf8((dir / name).string());
  }

  // Has the name of a song but text inside, so it can enter a playlist like the others and fails
  // only when it is opened.
  std::u16string Broken(const std::string& name) {
    const fs::path path = programFolder_ / "music" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "not a song";
    return FromUtf8(path.string());
  }

  // Builds an application over the fixture's state. If app_ still holds one, the new one is
  // constructed before the old one is destroyed; tests that act out a restart therefore reset app_
  // first, so that the old exit work is done before the new start reads anything.
  void Make(const std::u16string& commandLine = u"",
            FakeAudioDevice::Mode mode = FakeAudioDevice::Mode::Automatic) {
    // Nothing in the fixture creates this folder, so the engine finds no plugins there and the
    // tests do not depend on what the machine has installed.
    const std::u16string noPlugins = FromUtf8(folder_.Path("no-plugins").string() + "/");
    ApplicationContext context{registry_, ui_, labels_, device_, skin_};
    context.createEngine = [this, mode, noPlugins] {
      auto fake = std::make_unique<FakeAudioDevice>(mode);
      // The engine takes ownership of the device. audio_ is only a view into it and dangles once
      // the application is dropped, until the next engine is created.
      audio_ = fake.get();
      return std::make_unique<PlayerEngine>(std::move(fake), noPlugins);
    };
    // The measured length is always half a second, true for the default song but not for longer
    // ones. A test that expects 3 seconds thus shows that the length came from the opened song.
    context.measureSong = [](const std::u16string&, int32_t& ms) {
      ms = 500;
      return true;
    };
    // Loading only notes the path and reports success; the texts stay as they are and no language
    // file is needed.
    context.loadLanguage = [this](const std::u16string& path) {
      languageLoads_.push_back(path);
      return true;
    };
    context.programFilePath = FromUtf8((programFolder_ / "quorvane").string());
    context.randomSeed = 1234;
    app_ = std::make_unique<Application>(std::move(context), commandLine);
    app_->Engine().SetNotifyWindow(&messages_);
  }

  // Hands the engine's messages to the application as the main window would, until the
  // wanted state arrives (with endOfSong: until a song ends).
  void PumpUntil(PlayerState wanted, bool endOfSong = false) {
    // The predicate says whether to go on. With endOfSong, states are passed on without ending the
    // wait, so wanted plays no part; without it, the end of a song is just another message on the
    // way to the wanted state.
    PumpWhile([&](const PostedMessage& m) {
      if (m.message == WM_PLAYER_STATE) {
        return endOfSong || static_cast<PlayerState>(m.wParam) != wanted;
      }
      return !(endOfSong && m.message == WM_PLAYER_END);
    });
  }

  // A message is delivered before goOn is asked, so the application has already handled the one
  // that ends the wait when the caller continues. Running out of messages is recorded as a failure
  // but does not stop the test by itself.
  void PumpWhile(const std::function<bool(const PostedMessage&)>& goOn) {
    PostedMessage m;
    while (messages_.Take(m, 10000)) {
      Deliver(m);
      if (!goOn(m)) {
        return;
      }
    }
    ADD_FAILURE() << "the engine went quiet";
  }

  // Maps each engine message to the handler the main window would call; other messages are
  // dropped.
  void Deliver(const PostedMessage& m) {
    if (m.message == WM_PLAYER_STATE) {
      app_->OnPlayerStateChanged(static_cast<PlayerState>(m.wParam));
    } else if (m.message == WM_PLAYER_END) {
      app_->OnSongEnded();
    } else if (m.message == WM_PLAYER_NEXT) {
      app_->OnNextSongStarted();
    }
  }

  // Manual device: plays the queued buffers one at a time and hands the messages to the
  // application, until the wanted message is handled; the messages seen.
  std::vector<uint32_t> PlayUntilMessage(uint32_t wanted) {
    constexpr int kMaxTurns = 20000;  // only against hangs
    std::vector<uint32_t> seen;
    // Each turn plays one buffer and takes at most one message. A turn without a message is normal
    // here, since a song spans several buffers, so the loop just goes on to the next one.
    for (int turn = 0; turn < kMaxTurns; ++turn) {
      audio_->PlayNext();
      PostedMessage m;
      if (messages_.Take(m, 1)) {
        // Noted before the check, so the wanted message is the last element of the result and a
        // caller can compare the whole sequence.
        seen.push_back(m.message);
        Deliver(m);
        if (m.message == wanted) {
          return seen;
        }
      }
    }
    ADD_FAILURE() << "message " << wanted << " never came";
    return seen;
  }

  std::u16string ReadState(const std::u16string& name) {
    RegistryKey key;
    std::u16string value;
    if (registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key)) {
      key.ReadString(name, 1024, value);
    }
    return value;
  }
  // Reports a missing value as false, so it cannot be mistaken for a stored 0.
  bool ReadStateNumber(const std::u16string& name, uint32_t& value) {
    RegistryKey key;
    return registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key) &&
           key.ReadNumber(name, value);
  }

  TempFolder folder_;
  fs::path programFolder_;
  RegistryStore registry_;
  RecordingUi ui_;
  NameLabels labels_;
  FakeDevice device_;
  Skin skin_;
  QueueNotifier messages_;
  FakeAudioDevice* audio_ = nullptr;
  // Declared after the registry, the fakes, the skin and the message queue, and so destroyed
  // before them: the application refers to them and still writes to the registry when it goes.
  std::unique_ptr<Application> app_;
  std::vector<std::u16string> languageLoads_;
};

// The limit includes the closing zero. 129 units and the zero make 130 units or 260 bytes, which
// just fit; one unit more needs 262, so FilesPath falls back to the program folder. LangsPath is
// not set at all and becomes lang/ below that folder.
TEST_F(ApplicationTest, FoldersComeFromTheRegistryUnlessTooLong) {
  const std::u16string fits = u"/" + std::u16string(127, u'f') + u"/";  // 129 units
  RegistryKey key;
  ASSERT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine, u"Software\\Quorvane", key));
  key.WriteString(u"SkinsPath", fits);
  key.WriteString(u"FilesPath", fits + u"x");  // 130 units: does not fit 260 bytes
  Make();
  const std::u16string appFolder = FromUtf8(programFolder_.string() + "/");
  EXPECT_EQ(app_->AppFolder(), appFolder);
  EXPECT_EQ(app_->SkinsPath(), fits);
  EXPECT_EQ(app_->FilesPath(), appFolder);
  EXPECT_EQ(app_->LangsPath(), appFolder + u"lang/");
  EXPECT_EQ(app_->SupportedExtensions(), (std::vector<std::u16string>{u"mp3", u"ogg", u"wav"}));
  EXPECT_EQ(app_->InitialOrientation(), 2);
}

TEST_F(ApplicationTest, RegistryFoldersAreJoinedWithOrWithoutTheClosingSeparator) {
  const std::string root = folder_.Path("named").string();
  struct Case {
    std::string value;   // as written in the registry
    std::string folder;  // the folder the files go to
  };
  const Case cases[] = {
      {root + "/flat", root + "/flat/"},
      {root + "/slashed/", root + "/slashed/"},
      {root + "/not/yet/there", root + "/not/yet/there/"},  // made on start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RegistryKey key;
    ASSERT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine, u"Software\\Quorvane", key));
    for (const char16_t* name : {u"SkinsPath", u"FilesPath", u"LangsPath"}) {
      key.WriteString(name, FromUtf8(c.value));
    }
    Make();
    const std::u16string folder = FromUtf8(c.folder);
    EXPECT_EQ(app_->SkinsPath(), folder);
    EXPECT_EQ(app_->FilesPath(), folder);
    EXPECT_EQ(app_->LangsPath(), folder);
    EXPECT_EQ(app_->SettingsFilePath(), folder + u"config.dat");
    EXPECT_EQ(app_->PlaylistFilePath(), folder + u"playlist.qpl");
    // Each case runs through start, save and close, because only the files on disk show that the
    // folder was both made and joined correctly.
    app_->StartUserInterface();
    app_->SaveStateAtClose();
    app_.reset();
    EXPECT_TRUE(fs::exists(c.folder + "config.dat"));
    EXPECT_TRUE(fs::exists(c.folder + "playlist.qpl"));
    // The name that a join without the separator would produce, beside the folder instead of in
    // it.
    EXPECT_FALSE(fs::exists(root + "/flatconfig.dat"));
    EXPECT_TRUE(ui_.messages.empty());
  }
}

TEST_F(ApplicationTest, FilesFolderThatCannotBeMadeIsToldOnceAndTheDefaultIsUsed) {
  // Below a plain file no folder can be made, whoever runs the test.
  std::ofstream(folder_.Path("plain")) << "a file";
  const std::string named = folder_.Path("plain").string() + "/files/";
  RegistryKey key;
  ASSERT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine, u"Software\\Quorvane", key));
  key.WriteString(u"FilesPath", FromUtf8(named));
  Make();
  const std::u16string appFolder = FromUtf8(programFolder_.string() + "/");
  // The fallback is in force straight after Make. The message is counted only after two starts and
  // a save, so a size of 1 shows that none of them repeated it.
  EXPECT_EQ(app_->FilesPath(), appFolder);
  app_->StartUserInterface();
  app_->SaveStateAtClose();
  app_->StartUserInterface();  // a start-up that runs again does not repeat it
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The text has to name both the folder that failed and the one used in its place.
  EXPECT_NE(ui_.messages[0].text.find(FromUtf8(named)), std::u16string::npos);
  EXPECT_NE(ui_.messages[0].text.find(appFolder), std::u16string::npos);
  EXPECT_EQ(ui_.messages[0].caption, u"Message");
  EXPECT_TRUE(fs::exists(programFolder_ / "config.dat"));
}

TEST_F(ApplicationTest, RelativeSelectionWrapsInPlayAndShuffleOrder) {
  Make();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    app_->GetPlaylist().AppendFile(Song(name));
  }
  app_->SelectSong(0, false);
  // One step back from index 0 wraps to 2, the last of three.
  app_->SelectSong(-1, true);
  EXPECT_EQ(app_->GetPlaylist().currentIndex, 2);
  EXPECT_EQ(skin_.GetTextSlot(kTextSlotTitle), u"c.wav");
  EXPECT_EQ(skin_.GetTextSlot(kTextSlotArtist), u"Artist of c.wav");

  app_->GetSettings().shuffle = 1;
  app_->GetPlaylist().RebuildShuffle();
  app_->SelectSong(0, false);
  const int32_t start = app_->GetPlaylist().shufflePosition;
  app_->SelectSong(-1, true);
  // One step back written without a negative number: (start + 2) % 3 turns 0 into 2 and 2 into 1.
  // The selected entry's rank must then match the position, which ties the list index to the
  // shuffle order.
  EXPECT_EQ(app_->GetPlaylist().shufflePosition, (start + 2) % 3);
  const auto& current = app_->GetPlaylist().Entry(app_->GetPlaylist().currentIndex);
  EXPECT_EQ(current.shuffleRank, app_->GetPlaylist().shufflePosition);
}

TEST_F(ApplicationTest, EmptyPlaylistShowsItsPlaceholders) {
  Make();
  // Index 3 does not exist in an empty list. The call still counts as a song change: it sets the
  // placeholders, raises the counter to 1 and starts the album art timer, while a loaded index of
  // -1 says that no song is loaded.
  app_->SelectSong(3, false);
  EXPECT_EQ(skin_.GetTextSlot(kTextSlotTitle), u"(empty playlist)");
  EXPECT_EQ(skin_.GetTextSlot(kTextSlotArtist), u"(unknown artist)");
  EXPECT_EQ(app_->Playback().loadedIndex, -1);
  EXPECT_TRUE(skin_.ElementFlag(kFlagPrevious));
  EXPECT_TRUE(skin_.ElementFlag(kFlagNext));
  EXPECT_EQ(app_->SongChangeCounter(), 1);
  EXPECT_EQ(ui_.timers.count(kTimerAlbumArt), 1u);
}

TEST_F(ApplicationTest, SongEndingAtTheLastEntryStopsWithoutRepeat) {
  Make();
  app_->GetPlaylist().AppendFile(Song("a.wav"));
  app_->GetPlaylist().AppendFile(Song("b.wav"));
  app_->SelectSong(1, false);
  ASSERT_TRUE(app_->PlayCurrent());
  // Waits for the end of the song, not for the state named here, because a Stopped state alone
  // would not show that the end was handled. Afterwards the selection stays on the last entry
  // instead of wrapping to 0.
  PumpUntil(PlayerState::Stopped, true);
  EXPECT_EQ(app_->GetPlaylist().currentIndex, 1);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Stopped);
  EXPECT_FALSE(skin_.ElementFlag(kFlagPlaying));
}

// The song after the last one is the first with repeat on: it follows without a gap when it
// has the same format, else the end of the song moves on; either way it is loaded, selected,
// shown and playing.
TEST_F(ApplicationTest, SongEndingMovesOnAndRepeatWrapsToTheStart) {
  struct Case {
    uint16_t firstChannels;
    uint32_t expectedMessage;
  };
  // b.wav has one channel. A mono first song can follow it in the same run, which is told by
  // WM_PLAYER_NEXT; a stereo one cannot, so the run ends with WM_PLAYER_END and the application
  // starts the first song anew.
  for (const Case c : {Case{1, WM_PLAYER_NEXT}, Case{2, WM_PLAYER_END}}) {
    SCOPED_TRACE(c.firstChannels);
    Make(u"", FakeAudioDevice::Mode::Manual);  // the first song stays while it is looked at
    app_->GetSettings().repeat = 1;
    // The channel count is part of the name, so the rounds use separate files, a1.wav and a2.wav.
    app_->GetPlaylist().AppendFile(
        Song("a" + std::to_string(c.firstChannels) + ".wav", kRate * 3, c.firstChannels));
    app_->GetPlaylist().AppendFile(Song("b.wav"));
    app_->SelectSong(1, false);
    ASSERT_TRUE(app_->PlayCurrent());
    const std::vector<uint32_t> seen = PlayUntilMessage(c.expectedMessage);
    if (c.expectedMessage == WM_PLAYER_END) {
      PumpUntil(PlayerState::Playing);  // the first song's own run
    } else {
      // Both states belong to the start of b.wav; the change to the next song adds none, which
      // shows that playback was not stopped and started again.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PLAYER_STATE), 2);  // Starting, Playing
    }
    EXPECT_EQ(app_->GetPlaylist().currentIndex, 0);
    EXPECT_EQ(app_->Playback().loadedIndex, 0);
    EXPECT_EQ(app_->Engine().GetOpenPath(), app_->GetPlaylist().Entry(0).path);
    EXPECT_EQ(app_->Engine().GetState(), PlayerState::Playing);
    // Only the first song lasts three seconds; b.wav is half a second long, so a length left over
    // from it would show.
    EXPECT_EQ(app_->Playback().loadedDurationSec, 3);
    EXPECT_EQ(skin_.GetTextSlot(kTextSlotTitle), FileNamePart(app_->GetPlaylist().Entry(0).path));
    EXPECT_TRUE(skin_.ElementFlag(kFlagPlaying));
    app_->StopPlayback();
  }
}

// The song queued to follow is the one the end of the song would play: the next in shuffle
// order, the selection when it was moved away from the loaded song, none after the last one
// without repeat (then the song ends and playback stops).
TEST_F(ApplicationTest, SongQueuedToFollowIsTheOneTheEndWouldPlay) {
  Make(u"", FakeAudioDevice::Mode::Manual);  // nothing plays unless told
  Playlist& list = app_->GetPlaylist();
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
    list.AppendFile(Song(name, kRate * 2));
  }
  app_->GetSettings().shuffle = 1;
  list.RebuildShuffle();
  app_->SelectSong(0, false);
  ASSERT_TRUE(app_->PlayCurrent());
  PumpUntil(PlayerState::Playing);
  const int32_t loaded = list.currentIndex;
  int32_t nextInShuffle = -1;
  // The follower is found by its rank, one above the current position, since its list index can be
  // anything. If the loaded song had the last rank there would be none, and the assert below ends
  // the test before -1 is used as an index.
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Entry(i).shuffleRank == list.shufflePosition + 1) {
      nextInShuffle = i;
    }
  }
  ASSERT_NE(nextInShuffle, -1);
  // The whole sequence is compared: a single message and no state change between the songs means
  // that playback ran on.
  EXPECT_EQ(PlayUntilMessage(WM_PLAYER_NEXT), std::vector<uint32_t>{WM_PLAYER_NEXT});
  EXPECT_EQ(list.currentIndex, nextInShuffle);
  EXPECT_EQ(app_->Playback().loadedIndex, nextInShuffle);
  EXPECT_EQ(app_->Engine().GetOpenPath(), list.Entry(nextInShuffle).path);
  EXPECT_NE(list.currentIndex, loaded);

  // The user selects another song: it is the one that follows.
  const int32_t selected = (list.currentIndex + 2) % list.Count();
  // Two places on in a list of five is never the loaded song: index 4 gives 1. The song that plays
  // is not interrupted; the selection only decides what comes after it.
  app_->SelectSong(selected, false);
  EXPECT_EQ(PlayUntilMessage(WM_PLAYER_NEXT), std::vector<uint32_t>{WM_PLAYER_NEXT});
  EXPECT_EQ(app_->Playback().loadedIndex, selected);
  EXPECT_EQ(app_->Engine().GetOpenPath(), list.Entry(selected).path);

  // The last song in shuffle order without repeat: nothing follows, and playback stops.
  int32_t last = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    // Ranks start at 0, so the last of five songs has rank 4.
    if (list.Entry(i).shuffleRank == list.Count() - 1) {
      last = i;
    }
  }
  app_->SelectSong(last, false);
  app_->LoadSelectedSong();  // plays the selection at once, as the engine plays
  const std::vector<uint32_t> seen = PlayUntilMessage(WM_PLAYER_END);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PLAYER_NEXT), 0);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Stopped);
  EXPECT_EQ(list.currentIndex, last);
}

TEST_F(ApplicationTest, SongsThatFailToOpenAreSkippedAndRemoved) {
  Make(u"", FakeAudioDevice::Mode::Manual);  // c.wav must not end before it is looked at
  app_->GetPlaylist().AppendFile(Song("a.wav"));
  app_->GetPlaylist().AppendFile(Broken("b.wav"));
  app_->GetPlaylist().AppendFile(Song("c.wav"));
  // Starts on the broken entry in the middle. Its removal moves c.wav from index 2 to index 1, so
  // the loaded and the selected index must both follow the shift.
  app_->SelectSong(1, false);
  ASSERT_TRUE(app_->PlayCurrent());
  EXPECT_EQ(app_->GetPlaylist().Count(), 2);
  EXPECT_EQ(FileNamePart(app_->GetPlaylist().Entry(app_->GetPlaylist().currentIndex).path),
            u"c.wav");
  EXPECT_EQ(app_->Playback().loadedIndex, app_->GetPlaylist().currentIndex);
  // The broken entry was the loaded song; removing it must not close the song that replaced
  // it: c.wav really plays.
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(app_->Engine().GetDecoderType(), DecoderType::Wav);
  // The Playing state alone does not prove sound; bytes arriving at the device do.
  EXPECT_TRUE(audio_->WaitUntil([this] { return audio_->ReceivedBytesLocked() > 0; }));
  app_->StopPlayback();
}

// At start-up: the file given on the command line cannot be opened; the next song of its
// folder plays, for real.
TEST_F(ApplicationTest, BrokenStartFileGivesWayToTheNextSongThatPlays) {
  // The songs are on disk before Make and the start, because the start turns the folder of the
  // given file into the playlist.
  Song("a.wav");
  const std::u16string broken = Broken("b.wav");
  Song("c.wav");
  Make(u"\"" + broken + u"\"", FakeAudioDevice::Mode::Manual);  // c.wav plays until stopped
  app_->StartUserInterface();
  // Of the three files the broken one is removed. Playback goes forward to c.wav and not back to
  // a.wav, the first of the list.
  EXPECT_EQ(app_->GetPlaylist().Count(), 2);
  EXPECT_EQ(FileNamePart(app_->GetPlaylist().Entry(app_->GetPlaylist().currentIndex).path),
            u"c.wav");
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(app_->Engine().GetState(), PlayerState::Playing);
  EXPECT_TRUE(audio_->WaitUntil([this] { return audio_->ReceivedBytesLocked() > 0; }));
  app_->StopPlayback();
}

TEST_F(ApplicationTest, PlaylistWhoseSongsAllFailIsCleared) {
  Make();
  app_->GetPlaylist().AppendFile(Broken("x.wav"));
  app_->GetPlaylist().AppendFile(Broken("y.wav"));
  app_->SelectSong(0, false);
  // x.wav fails and is removed, then y.wav, and with nothing left to try the call returns false
  // instead of going round for ever.
  EXPECT_FALSE(app_->PlayCurrent());
  EXPECT_EQ(app_->GetPlaylist().Count(), 0);
  EXPECT_EQ(app_->Playback().loadedIndex, -1);
}

TEST_F(ApplicationTest, PlayOnAPausedCurrentSongResumesIt) {
  Make(u"", FakeAudioDevice::Mode::Manual);
  // Twenty seconds on a device that plays only when told leave no chance that the song ends while
  // the test pauses and resumes it.
  app_->GetPlaylist().AppendFile(Song("long.wav", kRate * 20));
  app_->SelectSong(0, false);
  ASSERT_TRUE(app_->PlayCurrent());
  PumpUntil(PlayerState::Playing);
  ASSERT_TRUE(app_->PausePlayback());
  PumpUntil(PlayerState::Paused);
  // Starting the song anew would open the device again, so an unchanged count tells a resume from
  // a restart.
  const int opensBefore = audio_->Observe().openCalls;
  ASSERT_TRUE(app_->PlayCurrent());
  PumpUntil(PlayerState::Playing);
  EXPECT_EQ(audio_->Observe().openCalls, opensBefore);  // the same run goes on
  EXPECT_TRUE(skin_.ElementFlag(kFlagPlaying));
  app_->StopPlayback();
}

TEST_F(ApplicationTest, VolumeChangesTextSliderAndEngine) {
  Make();
  app_->ChangeVolume(50, false);
  EXPECT_EQ(skin_.GetTextSlot(kTextSlotVolume), u"50%");
  EXPECT_DOUBLE_EQ(skin_.SliderValue(kSliderVolume), 0.5);
  // Half of 0xFFFF, rounded down to 0x7FFF, stands in each half of the volume word.
  EXPECT_EQ(app_->Engine().GetVolume(false), 0x7FFF7FFFu);
  // With true the number is a change, and the result is kept within 0 to 100: 50 + 70 stops at
  // 100, and 100 - 130 stops at 0.
  app_->ChangeVolume(70, true);
  EXPECT_EQ(app_->GetSettings().volumePercent, 100);
  app_->ChangeVolume(-130, true);
  EXPECT_EQ(app_->GetSettings().volumePercent, 0);
}

TEST_F(ApplicationTest, BrokenPlaylistFileIsReportedAndDeleted) {
  // This file can be read but its content is no valid playlist, so it is reported and removed. The
  // running clock timer at the end shows that the start-up still did its normal work.
  std::ofstream(programFolder_ / "playlist.qpl") << "QPLY and nothing else";
  Make();
  app_->StartUserInterface();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, u"Error");
  EXPECT_EQ(ui_.messages[0].icon, MessageIcon::Error);
  EXPECT_NE(ui_.messages[0].text.find(u"seems to be broken"), std::u16string::npos);
  EXPECT_FALSE(fs::exists(programFolder_ / "playlist.qpl"));
  EXPECT_EQ(app_->GetPlaylist().Count(), 0);
  EXPECT_EQ(ui_.timers.count(kTimerClock), 1u);
}

// A playlist file that cannot be read (here a folder in its place, as an I/O or permission
// error would be) is no broken file: it is left as it is and the failure is said as such.
TEST_F(ApplicationTest, UnreadablePlaylistFileIsLeftAloneAndSaidAsSuch) {
  fs::create_directories(programFolder_ / "playlist.qpl");
  // The file inside lets the test see whether the folder was touched.
  std::ofstream(programFolder_ / "playlist.qpl" / "keep") << "mine";
  Make();
  app_->StartUserInterface();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, u"Error");
  EXPECT_NE(ui_.messages[0].text.find(u"could not be read"), std::u16string::npos);
  // The system's own reason for the failure has to be part of the message.
  EXPECT_NE(ui_.messages[0].text.find(u"Is a directory"), std::u16string::npos);
  EXPECT_EQ(ui_.messages[0].text.find(u"seems to be broken"), std::u16string::npos);
  EXPECT_EQ(app_->GetPlaylist().Count(), 0);
  // Saving targets the same path as the unreadable playlist, so the folder and its content are
  // checked only after it.
  app_->SaveStateAtClose();
  EXPECT_TRUE(fs::exists(programFolder_ / "playlist.qpl" / "keep"));
}

TEST_F(ApplicationTest, StartFileWithItsFolderPlaysThatFile) {
  Song("a.wav");
  const std::u16string chosen = Song("b.wav");
  Song("c.wav");
  Make(u"\"" + chosen + u"\"");  // default open action: the file's folder as playlist
  app_->StartUserInterface();
  EXPECT_EQ(app_->GetPlaylist().Count(), 3);
  // The whole folder is in the list, but the selection must stand on the chosen file, not on the
  // first one.
  EXPECT_EQ(app_->GetPlaylist().Entry(app_->GetPlaylist().currentIndex).path, chosen);
  EXPECT_EQ(app_->Engine().GetDecoderType(), DecoderType::Wav);
  app_->StopPlayback();
}

TEST_F(ApplicationTest, StartFileIsAppendedToTheSavedPlaylistOrPlayedAlone) {
  struct Case {
    int32_t openAction;
    int32_t expectedCount;
  };
  // Action 0 adds the file to the two saved songs, 2 + 1 = 3; action 1 replaces them, leaving 1.
  // In both cases the given file must be the one selected and loaded.
  for (const Case c : {Case{0, 3}, Case{1, 1}}) {
    SCOPED_TRACE(c.openAction);
    Make();
    app_->GetPlaylist().AppendFile(Song("a.wav"));
    app_->GetPlaylist().AppendFile(Song("b.wav"));
    app_->GetSettings().openActionNotRunning = c.openAction;
    app_->SaveStateAtClose();  // saves both the two-song playlist and the open action
    app_.reset();

    const std::u16string chosen = Song("z.wav");
    Make(u"\"" + chosen + u"\"");
    app_->StartUserInterface();
    EXPECT_EQ(app_->GetPlaylist().Count(), c.expectedCount);
    EXPECT_EQ(app_->GetPlaylist().Entry(app_->GetPlaylist().currentIndex).path, chosen);
    EXPECT_EQ(app_->Playback().loadedIndex, app_->GetPlaylist().currentIndex);
    app_->StopPlayback();
    app_.reset();
  }
}

TEST_F(ApplicationTest, SkinFileOnTheCommandLineIsNotOpenedAsASong) {
  Make(u"\"/skins/night.SK2\"");
  app_->StartUserInterface();
  // The path must not become a playlist entry, and the engine must not have opened anything.
  EXPECT_EQ(app_->GetPlaylist().Count(), 0);
  EXPECT_EQ(app_->Engine().GetDecoderType(), DecoderType::None);
}

TEST_F(ApplicationTest, SavedStateSurvivesARestart) {
  Make();
  app_->GetPlaylist().AppendFile(Song("a.wav"));
  app_->GetPlaylist().AppendFile(Song("b.wav"));
  app_->SelectSong(1, false);
  app_->GetSettings().volumePercent = 42;
  app_->SaveStateAtClose();
  // Starts at 7, so a 0 afterwards can only have been read from the registry.
  uint32_t running = 7;
  EXPECT_TRUE(ReadStateNumber(u"Running", running));
  EXPECT_EQ(running, 0u);
  app_.reset();

  Make();
  EXPECT_EQ(app_->GetSettings().volumePercent, 42);
  // A cleared usingDefaults shows that the settings came from the saved file; they are there right
  // after Make, before the user interface starts.
  EXPECT_EQ(app_->GetSettings().usingDefaults, 0);
  app_->StartUserInterface();
  EXPECT_EQ(app_->GetPlaylist().Count(), 2);
  EXPECT_EQ(app_->GetPlaylist().currentIndex, 1);
}

TEST_F(ApplicationTest, PlayingSongResumesWhereItWasClosed) {
  Make();
  app_->GetSettings().rememberPosition = 1;
  app_->GetPlaylist().AppendFile(Song("a.wav"));
  app_->GetPlaylist().AppendFile(Song("b.wav", kRate * 3));
  app_->SelectSong(1, false);
  ASSERT_TRUE(app_->PlayCurrent());
  ASSERT_GT(app_->Playback().loadedDurationSec, 0);
  // Sets the position by hand instead of waiting for playback. Two seconds lie inside the three of
  // b.wav, so it is a place the song can resume at.
  app_->Playback().playPositionSec = 2;
  app_->SaveStateAtClose();
  app_.reset();

  Make();
  app_->StartUserInterface();
  // The song is loaded again at the start, without any call to play it.
  EXPECT_EQ(app_->Playback().loadedIndex, 1);
  EXPECT_EQ(app_->Playback().playPositionSec, 2);
}

TEST_F(ApplicationTest, PlaySongWhenStartPlaysTheSavedPlaylistFromItsPosition) {
  // Both rounds save the same song and position, and only the setting differs. With 0 the song is
  // loaded but the engine stays stopped; with 1 it plays from the saved place.
  for (const uint8_t playOnStart : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(playOnStart);
    Make();
    app_->GetSettings().rememberPosition = 1;
    app_->GetSettings().playOnStart = playOnStart;
    app_->GetPlaylist().AppendFile(Song("a.wav"));
    app_->GetPlaylist().AppendFile(Song("b.wav", kRate * 3));
    app_->SelectSong(1, false);
    ASSERT_TRUE(app_->PlayCurrent());
    app_->Playback().playPositionSec = 2;
    app_->SaveStateAtClose();
    app_.reset();

    Make(u"", FakeAudioDevice::Mode::Manual);  // the song stays where it starts
    app_->StartUserInterface();
    EXPECT_EQ(app_->Playback().loadedIndex, 1);
    if (playOnStart) {
      PumpUntil(PlayerState::Playing);
      // The saved 2 seconds are 2000 in the engine's milliseconds. The test asks for at least that
      // much, as playback may already have moved on.
      EXPECT_GE(app_->Engine().GetPosition(), 2000);
    } else {
      EXPECT_EQ(app_->Engine().GetState(), PlayerState::Stopped);
    }
    app_.reset();
  }
}

TEST_F(ApplicationTest, SongChangesAndPlayStatesArePublished) {
  RegistryKey home;
  ASSERT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine,
                                  u"Software\\Microsoft\\CHome\\CPQuorvane", home));
  // The key must exist before Make for the home page to be written at all. The 5 differs from the
  // expected 0, so the change can be seen.
  home.WriteNumber(u"Updated", 5);
  Make(u"", FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(app_->HomePluginPresent());
  app_->GetPlaylist().AppendFile(Song("a.wav", kRate * 20));
  app_->SelectSong(0, false);
  EXPECT_EQ(ReadState(u"SongTitle"), u"a.wav");
  EXPECT_EQ(ReadState(u"AlbumArtFilename"), u"(none)");
  uint32_t updated = 9;
  ASSERT_TRUE(home.ReadNumber(u"Updated", updated));
  EXPECT_EQ(updated, 0u);  // 5 becomes 0

  RegistryKey page;
  ASSERT_TRUE(registry_.OpenKey(RegistryRoot::LocalMachine,
                                u"Software\\Microsoft\\CHome\\CPQuorvane\\Page0", page));
  std::u16string album;
  ASSERT_TRUE(page.ReadString(u"Album", 1024, album));
  EXPECT_EQ(album, app_->AppFolder() + u"res/NoCover.png");

  ASSERT_TRUE(app_->PlayCurrent());
  PumpUntil(PlayerState::Playing);
  uint32_t status = 0;
  ASSERT_TRUE(ReadStateNumber(u"PlayStatus", status));
  EXPECT_EQ(status, 3u);
  app_->PausePlayback();
  PumpUntil(PlayerState::Paused);
  ASSERT_TRUE(ReadStateNumber(u"PlayStatus", status));
  EXPECT_EQ(status, 1u);
  std::u16string state;
  ASSERT_TRUE(page.ReadString(u"State", 1024, state));
  EXPECT_EQ(state, app_->AppFolder() + u"res/Paused.png");
  app_->StopPlayback();
  // The page key stays open in the test, so what the application writes while it is being
  // destroyed can still be read.
  app_.reset();
  ASSERT_TRUE(page.ReadString(u"TEXT1", 1024, state));
  EXPECT_EQ(state, u"Launch Quorvane");
}

TEST_F(ApplicationTest, StartUpPublishesRunningAndTheTimes) {
  Make();
  app_->StartUserInterface();
  uint32_t running = 0;
  ASSERT_TRUE(ReadStateNumber(u"Running", running));
  EXPECT_EQ(running, 1u);

  // The player screen's time display publishes the times through the shell status.
  app_->Status().PublishTimes(75, 241);
  uint32_t elapsed = 0;
  uint32_t total = 0;
  ASSERT_TRUE(ReadStateNumber(u"TimeElapsed", elapsed));
  ASSERT_TRUE(ReadStateNumber(u"TimeTotal", total));
  EXPECT_EQ(elapsed, 75u);
  EXPECT_EQ(total, 241u);
}

TEST_F(ApplicationTest, HomePageIsWrittenOnlyWhenItsKeyExists) {
  Make();
  ASSERT_FALSE(app_->HomePluginPresent());
  app_->SelectSong(0, false);
  // The key is looked for only after the exit work, so neither a song change nor the closing may
  // have created it.
  app_.reset();
  RegistryKey page;
  EXPECT_FALSE(registry_.OpenKey(RegistryRoot::LocalMachine,
                                 u"Software\\Microsoft\\CHome\\CPQuorvane", page));
}

TEST_F(ApplicationTest, WithoutPublishingOnlyRunningZeroIsWrittenAtExit) {
  Make();
  app_->GetSettings().publishSongInfo = 0;
  app_->Status().SetPublishSongInfo(false);
  app_->StartUserInterface();
  app_->SelectSong(0, false);
  app_->SaveStateAtClose();
  RegistryKey key;
  ASSERT_TRUE(registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
  std::u16string name;
  RegistryKind kind;
  std::vector<uint8_t> data;
  // One value at position 0 and none at position 1 prove that Running is the only value under the
  // key, even though a song was selected meanwhile.
  ASSERT_TRUE(key.EnumValue(0, name, kind, data));
  EXPECT_EQ(name, u"Running");
  EXPECT_FALSE(key.EnumValue(1, name, kind, data));
}

TEST_F(ApplicationTest, LanguageFileOfTheSettingsIsLoadedFromTheLanguagesFolder) {
  Make();
  EXPECT_TRUE(languageLoads_.empty());  // empty setting: built-in English
  // The setting holds only the file name; the folder is put in front when the file is loaded.
  SetFieldText(app_->GetSettings().languageFile, u"Deutsch.qlg");
  app_->SaveStateAtClose();
  app_.reset();
  Make();
  // The list belongs to the fixture and was still empty under the first application, so the single
  // entry comes from the second, which loads the language while it is being built.
  ASSERT_EQ(languageLoads_.size(), 1u);
  EXPECT_EQ(languageLoads_[0], app_->LangsPath() + u"Deutsch.qlg");
}

TEST_F(ApplicationTest, BlankingWithKeyLockLocksUntilTheDisplayComesBack) {
  Make();
  app_->GetSettings().lockKeysInStandby = 1;
  // State 4 counts as off and state 1 as on. While the display is off a timer call leaves the keys
  // locked; once it is back, the next call frees them and stops the timer.
  app_->SetDisplayPower(4);
  EXPECT_TRUE(app_->KeysLocked());
  EXPECT_FALSE(app_->IsDisplayOn());
  app_->OnKeyLockTimer();
  EXPECT_TRUE(app_->KeysLocked());
  app_->SetDisplayPower(1);
  app_->OnKeyLockTimer();
  EXPECT_FALSE(app_->KeysLocked());
  EXPECT_EQ(ui_.timers.count(kTimerKeyLock), 0u);

  // A device that cannot lock its keys leaves them free, whatever the settings say.
  device_.keyLock = false;
  // The device is asked anew each time: the same application that could lock its keys before now
  // reports that it cannot.
  EXPECT_FALSE(app_->KeyLockSupported());
  app_->SetDisplayPower(4);
  EXPECT_FALSE(app_->KeysLocked());
  EXPECT_EQ(ui_.timers.count(kTimerKeyLock), 0u);
}

TEST_F(ApplicationTest, OnlyTheFirstStartCleansTheOlderAssociations) {
  // Lays out the registry as an older installation left it, with its own class as the handler of
  // .mp3 and the earlier handler kept in a backup value. It runs before both starts, so they face
  // the same state.
  const auto legacy = [this] {
    RegistryKey mp3;
    RegistryKey oldClass;
    ASSERT_TRUE(registry_.CreateKey(RegistryRoot::ClassesRoot, u".mp3", mp3));
    ASSERT_TRUE(mp3.WriteString(u"", u"QuorvaneFile"));
    ASSERT_TRUE(mp3.WriteString(u"Quorvane backup", u"WinampFile"));
    ASSERT_TRUE(registry_.CreateKey(RegistryRoot::ClassesRoot, u"QuorvaneFile", oldClass));
  };
  const auto handler = [this] {
    RegistryKey mp3;
    std::u16string text;
    registry_.OpenKey(RegistryRoot::ClassesRoot, u".mp3", mp3);
    mp3.ReadString(u"", 100, text);
    return text;
  };
  legacy();
  Make();  // no config.dat: the settings are the defaults
  ASSERT_TRUE(app_->GetSettings().usingDefaults);
  app_->StartUserInterface();
  // The first start puts the handler from the backup value back and deletes the old class.
  EXPECT_EQ(handler(), u"WinampFile");
  RegistryKey gone;
  EXPECT_FALSE(registry_.OpenKey(RegistryRoot::ClassesRoot, u"QuorvaneFile", gone));
  app_->SaveStateAtClose();
  app_.reset();

  legacy();
  Make();  // config.dat was saved: not the first start any more
  ASSERT_FALSE(app_->GetSettings().usingDefaults);
  app_->StartUserInterface();
  // The later start leaves the handler alone, because saved settings mean that usingDefaults is no
  // longer set.
  EXPECT_EQ(handler(), u"QuorvaneFile");
}

}  // namespace
}  // namespace qv
