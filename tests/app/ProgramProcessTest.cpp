// The built program's command line and single instance, run as real processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/PlayerProcess.h"
#include "app/SingleInstance.h"
#include "platform/Text.h"
#include "playlist/PlaylistFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kCrowd = 20;
constexpr int kCrowdSongSeconds = 30;  // no song ends while the crowd arrives

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable of this process for a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A stand-in for a running player that only notes whether anything reached it.
class CountingReceiver : public InstanceReceiver {
 public:
  void OnCommand(uint32_t) override { ++messages; }
  void OnHandOver(std::u16string) override { ++messages; }
  void OnRaise(std::string) override { ++messages; }
  void OnAppendFiles(std::vector<std::u16string>) override { ++messages; }
  int messages = 0;
};

class ProgramProcessTest : public testing::Test {
 protected:
  std::vector<std::u16string> SavedPlaylist() {
    PlaylistFileHeader header;
    std::vector<PlaylistEntry> entries;
    EXPECT_TRUE(ReadPlaylistFile(FromUtf8((world_.Path("files") / "playlist.qpl").string()), header,
                                 entries));
    std::vector<std::u16string> paths;
    for (const PlaylistEntry& entry : entries) {
      paths.push_back(entry.path);
    }
    return paths;
  }

  // Ends the player with SIGTERM, as a desktop session does, and waits for its clean exit.
  void Close(test::ChildRun& player) {
    ASSERT_TRUE(player.Signal(SIGTERM));
    ASSERT_EQ(player.Wait(), 0);
  }

  test::PlayerWorld world_;
};

TEST_F(ProgramProcessTest, HelpVersionAndUsageErrorsEndAtOnceAndTouchNothing) {
  // A player runs (a stand-in in this process) and a playlist is saved: none of these starts
  // may reach the one or change the other, and none needs a display.
  ScopedVariable runtime("XDG_RUNTIME_DIR", world_.Path("runtime").string());
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  CountingReceiver receiver;
  server.SetReceiver(&receiver);
  const fs::path playlist = world_.Path("files") / "playlist.qpl";
  const PlaylistEntry saved{u"/music/kept.mp3", 0, 0};
  ASSERT_TRUE(
      WritePlaylistFile(FromUtf8(playlist.string()), PlaylistFileHeader{}, std::span(&saved, 1)));
  const std::string before = ReadBytes(playlist);
  const auto stamp = fs::last_write_time(playlist);
  world_.Unset("QT_QPA_PLATFORM");

  const struct {
    std::vector<std::string> args;
    int exit;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, UsageText(), ""},
      {{"a.mp3", "-h"}, 0, UsageText(), ""},
      {{"--version"}, 0, VersionText(), ""},
      {{"--bogus"}, 2, "", "quorvane: unknown option '--bogus' (see quorvane --help)\n"},
      {{"b.mp3", "-cmdCC"}, 2, "", "quorvane: unknown option '-cmdCC' (see quorvane --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    test::ChildRun run;
    ASSERT_TRUE(world_.Start(run, c.args, /*capture=*/true));
    EXPECT_EQ(run.Wait(), c.exit);
    EXPECT_EQ(run.Out(), c.out);
    EXPECT_EQ(run.Err(), c.err);
    server.ProcessPending();
    EXPECT_EQ(receiver.messages, 0);
    EXPECT_EQ(ReadBytes(playlist), before);
    EXPECT_TRUE(fs::last_write_time(playlist) == stamp);
    EXPECT_FALSE(fs::exists(world_.Path("files") / "config.dat"));
  }
}

TEST_F(ProgramProcessTest, WithoutPlayerAndDisplayTheStartSaysSoInOneLine) {
  world_.Unset("QT_QPA_PLATFORM");
  const std::string song = world_.Song("one", "a.wav", 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-cmdC"}, {song}, {"-minimized"}}) {
    SCOPED_TRACE(args.empty() ? "" : args.front());
    test::ChildRun run;
    ASSERT_TRUE(world_.Start(run, args, /*capture=*/true));
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_EQ(run.Out(), "");
    EXPECT_NE(run.Err().find("no player is running"), std::string::npos) << run.Err();
    EXPECT_EQ(std::count(run.Err().begin(), run.Err().end(), '\n'), 1) << run.Err();
  }
  EXPECT_TRUE(fs::is_empty(world_.Path("files")));
  EXPECT_FALSE(fs::exists(world_.Path("runtime") / "quorvane.socket"));
}

TEST_F(ProgramProcessTest, SeveralFilesOpenTheFirstAndAppendTheOthersInOrder) {
  // The default open action makes the first file's folder the playlist; the others follow,
  // except the one that folder already brought in.
  const std::string a = world_.Song("first", "a.wav", 5);
  const std::string a2 = world_.Song("first", "b.wav", 5);
  const std::string b = world_.Song("second", "x.wav", 5);
  const std::string c = world_.Song("third", "y.wav", 5);
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player, {a, b, c, a2}));
  ASSERT_TRUE(world_.WaitUntilRunning());
  Close(player);
  EXPECT_EQ(SavedPlaylist(),
            (std::vector<std::u16string>{FromUtf8(a), FromUtf8(a2), FromUtf8(b), FromUtf8(c)}));
}

TEST_F(ProgramProcessTest, TwentySimultaneousStartsEndInOnePlayerHoldingEveryFile) {
  std::set<std::u16string> songs;
  std::vector<std::string> paths;
  for (int i = 0; i < kCrowd; ++i) {
    const std::string name = "song" + std::to_string(i);
    paths.push_back(world_.Song(name, name + ".wav", kCrowdSongSeconds));
    songs.insert(FromUtf8(paths.back()));
  }
  std::vector<test::ChildRun> starts(kCrowd);
  for (int i = 0; i < kCrowd; ++i) {
    ASSERT_TRUE(world_.Start(starts[static_cast<size_t>(i)], {paths[static_cast<size_t>(i)]}));
  }
  // Every start but one hands its file over and ends; the one left is the player.
  std::vector<size_t> running;
  for (int round = 0; round < test::kProcessWaitRounds; ++round) {
    running.clear();
    for (size_t i = 0; i < starts.size(); ++i) {
      if (starts[i].Running()) {
        const std::optional<int> status = starts[i].Wait(1);
        if (status) {
          EXPECT_EQ(*status, 0) << "start " << i;
        } else {
          running.push_back(i);
        }
      }
    }
    if (running.size() <= 1) {
      break;
    }
  }
  ASSERT_EQ(running.size(), 1u);
  test::ChildRun& player = starts[running.front()];
  ASSERT_TRUE(world_.WaitUntilRunning());
  Close(player);
  const std::vector<std::u16string> saved = SavedPlaylist();
  EXPECT_EQ(saved.size(), songs.size());
  EXPECT_EQ(std::set<std::u16string>(saved.begin(), saved.end()), songs);
}

TEST_F(ProgramProcessTest, AnotherProgramHoldingTheRegistryDoesNotHoldUpACommand) {
  const std::string a = world_.Song("album", "a.wav", kCrowdSongSeconds);
  world_.Song("album", "b.wav", kCrowdSongSeconds);
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player, {a}));
  ASSERT_TRUE(world_.WaitUntilRunning());
  const auto musicCode = [this]() -> std::optional<uint32_t> {
    RegistryKey key;
    uint32_t code = 0;
    if (!world_.Registry().OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key) ||
        !key.ReadNumber(u"MusicCode", code)) {
      return std::nullopt;
    }
    return code;
  };
  // The song the player opened is published soon after it runs.
  std::optional<uint32_t> before;
  for (int round = 0; round < test::kProcessWaitRounds && !before; ++round) {
    before = musicCode();
    ::usleep(test::kProcessRoundMicroseconds);
  }
  ASSERT_TRUE(before);

  // Another program takes the registry's write lock and keeps it.
  RegistryStore other;
  ASSERT_TRUE(other.Open(world_.RegistryPath()));
  ASSERT_TRUE(other.BeginGroup());
  // The window takes each command (the start ends with 0 only once the window has run it) while
  // the registry stays held; how long that takes is measured by bench/cmd-latency.sh.
  test::ChildRun command;
  ASSERT_TRUE(world_.Start(command, {"-cmdC"}));
  EXPECT_EQ(command.Wait(), 0);
  EXPECT_EQ(musicCode(), before);  // nothing could be written yet

  // Once the registry is free the song change is published: the last values are not lost.
  ASSERT_TRUE(other.EndGroup());
  std::optional<uint32_t> after;
  for (int round = 0; round < test::kProcessWaitRounds; ++round) {
    after = musicCode();
    if (after && *after > *before) {
      break;
    }
    ::usleep(test::kProcessRoundMicroseconds);
  }
  EXPECT_GT(after.value_or(0), *before);
  Close(player);
}

}  // namespace
}  // namespace qv
