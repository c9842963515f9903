/*
 * Starts the built player as a separate process and checks what it hands over to the window
 * running in the test. The fixture's server listens on the single-instance socket and passes
 * messages to that window. It handles them only when ProcessPending is called: RunSecondPlayer
 * does so while the child runs, and tests that write raw bytes do it themselves. The runtime
 * folder must be set before the server listens, so that both processes meet at the same socket.
 * The last test only parses start-up identifiers.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "app/SingleInstance.h"
#include "app/WindowActivation.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

// A private runtime folder for the single-instance channel, restored afterwards.
class MainWindowProcessTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // below. An empty copy makes TearDown remove the variable.
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
      previousRuntime_ = previous;
    }
    runtime_ = folder_.Path("runtime").string();
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    WriteSkin();
    ASSERT_TRUE(MakeAndStart());
    ThreeSongs();
    ASSERT_EQ(server_.Listen(), ListenResult::Listening);
    server_.SetReceiver(&Window());
  }

  void TearDown() override {
    // The server outlives this call, so it lets go of the window before the fixture is taken down.
    server_.SetReceiver(nullptr);
    if (previousRuntime_.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
    }
  }

  // Starts the built player with args and serves the channel until it ends; its exit status,
  // or -1 when it did not end within the bounded number of rounds. Without a display the
  // start sees neither a Qt platform nor an X or Wayland display.
  int RunSecondPlayer(const std::vector<std::string>& args, bool withDisplay = true) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (withDisplay ||
          (name != "QT_QPA_PLATFORM" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")) {
        environment.push_back(text);
      }
    }
    std::vector<char*> envp;
    // Pointers are taken only after the list of strings is complete. Growing the vector could move
    // the strings and leave earlier pointers dangling.
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::string program = QUORVANE_PROGRAM;
    argv.push_back(program.data());
    // argv needs writable characters, which the const arguments can't give. The copies must live
    // until the spawn.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
      return -1;
    }
    // The channel is served between the checks because the child waits for an answer from this
    // same thread. 2000 rounds of 5 ms allow it about ten seconds.
    for (int round = 0; round < 2000; ++round) {
      server_.ProcessPending();
      int status = 0;
      // With WNOHANG the call returns 0 while the child still runs. A child ended by a signal has
      // no exit status and counts as -1.
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(5000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }

  // A connection that writes bytes and goes without waiting for the answer.
  static bool SendRaw(const std::vector<uint8_t>& bytes) {
    const std::string path = InstanceSocketPath();
    ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied into a zeroed structure, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (!fd.Valid() ||
        ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return false;
    }
    // With no bytes the connection alone counts as success. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a signal that would end the test.
    return bytes.empty() || ::send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
  }

  // Builds kind 1, length 4 and the id, each as four bytes with the lowest first. Id 40003 is
  // 0x9C43 and ends the message as 43 9C 00 00.
  static std::vector<uint8_t> CommandMessage(uint32_t id) {
    std::vector<uint8_t> message = {1, 0, 0, 0, 4, 0, 0, 0};
    for (int shift = 0; shift < 32; shift += 8) {
      message.push_back(static_cast<uint8_t>(id >> shift));
    }
    return message;
  }

  std::string runtime_;
  std::string previousRuntime_;
  InstanceServer server_;
};

TEST_F(MainWindowProcessTest, CmdCFromASecondStartAdvancesTheSongWithoutASecondPlayer) {
  EXPECT_EQ(RunSecondPlayer({"-cmdC"}), 0);
  EXPECT_EQ(List().currentIndex, 1);
  EXPECT_EQ(RunSecondPlayer({"-cmdZ"}), 0);  // 0x9C5A is no command of the family
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowProcessTest, CmdCWithoutADisplayReachesTheRunningPlayer) {
  EXPECT_EQ(RunSecondPlayer({"-cmdC"}, /*withDisplay=*/false), 0);
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(MainWindowProcessTest, SeveralFilesHandedOverPlayTheFirstAndAppendTheOthers) {
  const std::u16string d = Song("d.wav");
  const std::u16string e = Song("e.wav");
  const std::u16string f = Song("f.wav");
  EXPECT_EQ(RunSecondPlayer({ToUtf8(d), ToUtf8(e), ToUtf8(f)}), 0);
  // Three songs were there before, so the new ones take places 3 to 5 in the order of the
  // arguments.
  ASSERT_EQ(List().Count(), 6);
  EXPECT_EQ(List().Entry(3).path, d);
  EXPECT_EQ(List().Entry(4).path, e);
  EXPECT_EQ(List().Entry(5).path, f);
  EXPECT_EQ(List().currentIndex, 3);
  EXPECT_EQ(App().Playback().loadedIndex, 3);
}

TEST_F(MainWindowProcessTest, FileHandedOverIsAppendedAndPlayed) {
  const std::u16string song = Song("d.wav");
  EXPECT_EQ(RunSecondPlayer({ToUtf8(song)}), 0);
  ASSERT_EQ(List().Count(), 4);
  EXPECT_EQ(List().Entry(List().currentIndex).path, song);
  EXPECT_EQ(App().Playback().loadedIndex, 3);
}

TEST_F(MainWindowProcessTest, FloodOfBrokenMessagesLeavesThePlayerWorking) {
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 22 bytes, so messages break off inside the header as well as after it.
    std::vector<uint8_t> junk(static_cast<size_t>(i % 23), static_cast<uint8_t>(i * 37));
    if (i % 5 == 0) {
      junk = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};  // a hand-over claiming 2 GB
    } else if (i % 7 == 0) {
      junk = CommandMessage(0x9C00 + 'Z');
    }
    ASSERT_TRUE(SendRaw(junk));
    if (i % 8 == 7) {  // the channel queues at most 16 waiting starts
      server_.ProcessPending();
    }
  }
  server_.ProcessPending();
  EXPECT_EQ(List().currentIndex, 0);
  // A proper command after the flood shows that the channel still works: 40003 is 0x9C00 + 'C' and
  // moves to the next song.
  ASSERT_TRUE(SendRaw(CommandMessage(40003)));
  server_.ProcessPending();
  EXPECT_EQ(List().currentIndex, 1);
  EXPECT_TRUE(Window().Ready());
}

TEST_F(MainWindowProcessTest, RaiseWithATokenBringsAMinimizedWindowBack) {
  Window().showMinimized();
  ASSERT_TRUE(Window().isMinimized());
  Window().OnRaise("launcher-1_TIME98765");
  EXPECT_FALSE(Window().isMinimized());
  EXPECT_TRUE(Window().isVisible());
}

// The last mark counts, so two marks give 77. Without digits, or with letters after them, the
// result is 0 and not the leading 12.
TEST(StartupTimestampTest, TimeStampIsTheNumberAfterTheLastTimeMark) {
  const struct {
    const char* id;
    unsigned long stamp;
  } cases[] = {
      {"launcher-42-host_TIME123456", 123456},
      {"a_TIME1_TIME77", 77},
      {"no-time-here", 0},
      {"_TIME", 0},
      {"x_TIME12ab", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartupTimestamp(c.id), c.stamp) << c.id;
  }
}

}  // namespace
}  // namespace qv
