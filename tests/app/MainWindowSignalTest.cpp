// The built player ends on SIGTERM and SIGINT as its exit command ends it: the window closes,
// the playlist, the settings and Running = 0 are written.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitRounds = 2000;  // 5 ms each
constexpr useconds_t kRoundMicroseconds = 5000;

class MainWindowSignalTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    files_ = folder_.Path("files");
    skins_ = folder_.Path("skins");
    runtime_ = folder_.Path("runtime");
    for (const fs::path& dir : {files_, skins_, runtime_}) {
      fs::create_directories(dir);
    }
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<uint8_t> skin = test::TestSkinBytes();
    std::ofstream(skins_ / "default-240-320.sk2", std::ios::binary)
        .write(reinterpret_cast<const char*>(skin.data()),
               static_cast<std::streamsize>(skin.size()));
    registryPath_ = folder_.Path("registry.db").string();
    ASSERT_TRUE(registry_.Open(registryPath_));
    RegistryKey folders;
    ASSERT_TRUE(registry_.CreateKey(RegistryRoot::LocalMachine, u"Software\\Quorvane", folders));
    ASSERT_TRUE(folders.WriteString(u"FilesPath", FromUtf8(files_.string() + "/")));
    ASSERT_TRUE(folders.WriteString(u"SkinsPath", FromUtf8(skins_.string() + "/")));
  }

  // The player in a world of its own: offscreen window, silent audio, this test's registry
  // and single-instance folder.
  // The player with the given arguments; the first one started is child_.
  bool StartPlayer(std::vector<std::string> args = {}, pid_t* pid = nullptr) {
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "QUORVANE_AUDIO=null",
                                            "QUORVANE_REGISTRY=" + registryPath_,
                                            "XDG_RUNTIME_DIR=" + runtime_.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (name != "QT_QPA_PLATFORM" && name != "QUORVANE_AUDIO" && name != "QUORVANE_REGISTRY" &&
          name != "XDG_RUNTIME_DIR") {
        environment.push_back(text);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = QUORVANE_PROGRAM;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return posix_spawn(pid != nullptr ? pid : &child_, program.c_str(), nullptr, nullptr,
                       argv.data(), envp.data()) == 0;
  }

  bool ReadRunning(uint32_t& running) {
    RegistryKey key;
    return registry_.OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key) &&
           key.ReadNumber(u"Running", running);
  }

  // Waits, bounded, until the player has published that it runs.
  bool WaitUntilRunning() {
    for (int round = 0; round < kWaitRounds; ++round) {
      uint32_t running = 0;
      if (ReadRunning(running) && running == 1) {
        return true;
      }
      ::usleep(kRoundMicroseconds);
    }
    return false;
  }

  // The exit status of pid (the player unless said), or -1 when it did not end by itself in
  // the bounded wait; the id is then cleared.
  int WaitForExit(pid_t* pid = nullptr) {
    pid_t& waited = pid != nullptr ? *pid : child_;
    for (int round = 0; round < kWaitRounds; ++round) {
      int status = 0;
      if (::waitpid(waited, &status, WNOHANG) == waited) {
        waited = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(kRoundMicroseconds);
    }
    return -1;
  }

  void TearDown() override {
    for (pid_t pid : {child_, second_}) {
      if (pid != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  TempFolder folder_;
  fs::path files_;
  fs::path skins_;
  fs::path runtime_;
  std::string registryPath_;
  RegistryStore registry_;
  pid_t child_ = 0;
  pid_t second_ = 0;
};

TEST_P(MainWindowSignalTest, SignalClosesThePlayerAndSavesItsState) {
  ASSERT_TRUE(StartPlayer());
  ASSERT_TRUE(WaitUntilRunning());
  EXPECT_FALSE(fs::exists(files_ / "config.dat"));

  ASSERT_EQ(::kill(child_, GetParam()), 0);
  EXPECT_EQ(WaitForExit(), 0);
  uint32_t running = 1;
  EXPECT_TRUE(ReadRunning(running));
  EXPECT_EQ(running, 0u);
  EXPECT_TRUE(fs::exists(files_ / "config.dat"));
  EXPECT_TRUE(fs::exists(files_ / "playlist.qpl"));
  EXPECT_TRUE(fs::exists(files_ / "keys.dat"));
}

// A damaged playlist makes the start show a message box. Meanwhile a later start is answered
// at once (its command is carried out when the start is over) instead of giving up and
// starting a second player, and the signal closes the box and the player, saving its state.
TEST_P(MainWindowSignalTest, SignalDuringAStartUpMessageClosesThePlayer) {
  std::ofstream(files_ / "playlist.qpl", std::ios::binary) << "QPLY is no playlist";
  ASSERT_TRUE(StartPlayer());
  ASSERT_TRUE(WaitUntilRunning());  // published just before the playlist is read

  ASSERT_TRUE(StartPlayer({"-cmdD"}, &second_));  // volume down by 5
  EXPECT_EQ(WaitForExit(&second_), 0);
  int status = 0;
  EXPECT_EQ(::waitpid(child_, &status, WNOHANG), 0);  // still busy with its message

  ASSERT_EQ(::kill(child_, GetParam()), 0);
  EXPECT_EQ(WaitForExit(), 0);
  uint32_t running = 1;
  EXPECT_TRUE(ReadRunning(running));
  EXPECT_EQ(running, 0u);
  Settings settings;
  ASSERT_TRUE(LoadSettings(settings, FromUtf8((files_ / "config.dat").string())));
  EXPECT_EQ(settings.volumePercent, 95);
  EXPECT_TRUE(fs::exists(files_ / "keys.dat"));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, MainWindowSignalTest, testing::Values(SIGTERM, SIGINT));

}  // namespace
}  // namespace qv
